// intro.html: starts the intro on a click, Enter or Space (browsers let a page sound only after
// the user has done something), or, with ?capture=N, runs N frame steps without sound and shows
// frame N at the page's top-left corner at 1:1, then writes N into #capture-frame. F toggles full
// screen. The picture is scaled by the largest whole factor of device pixels the window allows,
// so that every pixel of it stays a square of equal size; a window smaller than the picture gets
// it fitted instead.
'use strict';

var Module = {};

(function() {
  var WIDTH = 640;
  var HEIGHT = 480;
  var start = document.getElementById('start');
  var screen = document.getElementById('screen');
  var capture = new URLSearchParams(location.search).get('capture');
  var ready = false;
  var running = false;

  function say(text) {
    start.textContent = text;
    start.hidden = false;
  }

  function failed() {
    return Module.UTF8ToString(Module._intro_start_failure());
  }

  function startIntro() {
    if (!ready || running) return;
    if (!Module._intro_start()) {
      say('The intro could not start: ' + failed() + '.');
      return;
    }
    running = true;
    start.hidden = true;
  }

  // A key pressed without Ctrl, Alt or Meta: those combinations are the browser's shortcuts.
  function plainKey(event) {
    return !event.ctrlKey && !event.altKey && !event.metaKey;
  }

  // A lone modifier and Escape (which ends the intro) start nothing.
  function startsIntro(event) {
    return (event.key === 'Enter' || event.key === ' ') && !event.repeat && plainKey(event);
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(function() {});
    }
  }

  function fit() {
    var scale = window.devicePixelRatio || 1;
    var factor = Math.floor(Math.min(innerWidth * scale / WIDTH, innerHeight * scale / HEIGHT));
    screen.style.width = factor >= 1 ? WIDTH * factor / scale + 'px' : '';
    screen.style.height = factor >= 1 ? HEIGHT * factor / scale + 'px' : '';
  }

  // The sound output opened but went silent later (its worklet script did not load): the
  // intro goes on without sound and says so under the picture.
  Module.soundFailed = function(reason) {
    if (running) say('The intro plays without sound: ' + reason + '.');
  };

  Module.introEnded = function() {
    running = false;
    var failure = failed();
    say(failure ? 'The intro could not start: ' + failure + '.'
                        : 'The intro has ended. Click, or press Enter or Space, to start it again.');
  };

  Module.onRuntimeInitialized = function() {
    ready = true;
    if (capture === null) {
      say('Click, or press Enter or Space, to start the intro with sound. Escape ends it; ' +
                  'F toggles full screen.');
      return;
    }
    var frames = /^[1-9][0-9]{0,4}$/.test(capture) ? Number(capture) : 0;
    var marker = document.getElementById('capture-frame');
    document.body.classList.add('capture');
    start.hidden = true;
    marker.textContent = frames && Module._intro_capture(frames) ? String(frames) : 'failed';
  };

  if (capture === null) {
    fit();
    window.addEventListener('resize', fit);
    document.addEventListener('click', startIntro);
    document.addEventListener('keydown', function(event) {
      if (startsIntro(event)) {
        event.preventDefault();  // no scrolling on Space
        startIntro();
      } else if ((event.key === 'f' || event.key === 'F') && plainKey(event)) {
        toggleFullScreen();
      }
    });
  }
})();
