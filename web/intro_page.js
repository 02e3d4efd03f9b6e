// intro.html: starts the intro on a click or a key (browsers let a page sound only after the
// user has done something), or, with ?capture=N, runs N frame steps without sound and shows
// frame N at the page's top-left corner at 1:1, then writes N into #capture-frame.
'use strict';

var Module = {};

(function() {
  var start = document.getElementById('start');
  var capture = new URLSearchParams(location.search).get('capture');
  var ready = false;
  var running = false;

  function startIntro() {
    if (!ready || running) return;
    if (!Module._intro_start()) {
      start.textContent = 'The intro could not start.';
      return;
    }
    running = true;
    start.hidden = true;
  }

  function waitForUser(text) {
    start.textContent = text;
    start.hidden = false;
  }

  Module.introEnded = function() {
    running = false;
    waitForUser('The intro has ended. Click or press a key to start it again.');
  };

  Module.onRuntimeInitialized = function() {
    ready = true;
    if (capture === null) {
      waitForUser('Click or press a key to start the intro, with sound. Escape ends it.');
      return;
    }
    var frames = /^[1-9][0-9]{0,4}$/.test(capture) ? Number(capture) : 0;
    var marker = document.getElementById('capture-frame');
    document.body.classList.add('capture');
    start.hidden = true;
    marker.textContent = frames && Module._intro_capture(frames) ? String(frames) : 'failed';
  };

  if (capture === null) {
    document.addEventListener('pointerdown', startIntro);
    document.addEventListener('keydown', startIntro);
  }
})();
