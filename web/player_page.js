// player.html: modules chosen, dropped anywhere on the page or named by ?url=PATH (same host
// only) form a queue and play through the page's sound output. The page follows what is heard:
// the song's time against its measured length, order and row, the channels' levels, and its end
// (play once, loop, or go on to the next file). Every control works from the keyboard: Space
// pauses and resumes, the arrow keys, Page Up/Down, Home and End seek. The page writes the DOM
// only when what it shows changes and runs no animation loop while nothing plays.
// Test hook: ?render=MODULE_URL&seconds=S renders the first S seconds (S x 44,100 frames of
// 16-bit little-endian stereo) without opening any output and writes their SHA-256 in hex into
// #pcm-sha256, or the reason a module does not load into #load-error.
'use strict';

var Module = {};

(function() {
  var RATE = 44100;
  var BYTES_PER_FRAME = 4;
  var SEEK_STEP_MS = 5000;
  var PAGE_STEP_MS = 30000;
  var METER_STEPS = 32;  // levels are shown to 1/32 of full scale: finer changes are not written
  var PLAYING = 1, NO_OUTPUT = 2;  // what _player_load answers besides 0 (not loaded)
  var END_LOOP = 1, END_ONCE = 0;
  var NO_OUTPUT_REASON = 'this browser gives the page no sound output';
  var page = {};
  ['file', 'drop', 'load-problem', 'load-name', 'load-error', 'output-problem', 'output-name', 'output-reason',
   'load-warning', 'start-note', 'now', 'title', 'time', 'length', 'order', 'orders', 'row', 'progress', 'progress-bar',
   'play', 'volume', 'end', 'ended', 'meters', 'instruments', 'queue-part', 'queue', 'render',
   'pcm-sha256'].forEach(function(id) {
    page[id] = document.getElementById(id);
  });
  var ready = false;
  var queue = [];        // {name, read: a function giving a promise of the module's bytes}
  var current = -1;      // the queue's entry chosen last
  var playing = false;   // a module plays through the output (paused or not)
  var paused = false;
  var ended = false;     // its end was heard
  var following = false; // an animation frame is asked for
  var lengthMs = -1;     // the measured length; -1 when it does not end
  var status = 0;        // four int32 in the program's memory, for _player_heard
  var shown = {};        // what the DOM shows, by what it is: written only when it changes
  var meters = [];

  function showOnce(key, value, write) {
    if (shown[key] === value) return;
    shown[key] = value;
    write(value);
  }

  // A module's name as the tools show it (tools/module_text): its bytes as Latin-1, each control
  // character (0x00-0x1F, 0x7F-0x9F) a space, as it could otherwise steer what shows it.
  function displayedName(pointer) {
    var text = '';
    for (var at = pointer; Module.HEAPU8[at] !== 0; ++at) {
      var byte = Module.HEAPU8[at];
      text += byte < 0x20 || (byte >= 0x7f && byte < 0xa0) ? ' ' : String.fromCharCode(byte);
    }
    return text;
  }

  function clock(milliseconds) {
    var seconds = Math.floor(milliseconds / 1000);
    var rest = seconds % 60;
    return Math.floor(seconds / 60) + ':' + (rest < 10 ? '0' : '') + rest;
  }

  function showProblem(name, reason) {
    page['load-name'].textContent = name;
    page['load-error'].textContent = reason;
    page['load-problem'].hidden = false;
  }

  // Copies `bytes` into the program and loads them: 0 when the module does not load (the page
  // then says why), PLAYING, or NO_OUTPUT when it loaded but cannot be heard.
  function load(name, bytes, audible) {
    var data = Module._malloc(Math.max(bytes.length, 1));
    Module.HEAPU8.set(bytes, data);
    var result = Module._player_load(data, bytes.length, audible ? 1 : 0);
    Module._free(data);
    page['load-warning'].hidden = true;
    if (!result) {
      showProblem(name, Module.UTF8ToString(Module._player_reason()));
      return 0;
    }
    var warning = Module.UTF8ToString(Module._player_warning());
    if (warning) {
      page['load-warning'].textContent = name + ' loaded, but ' + warning + '.';
      page['load-warning'].hidden = false;
    }
    return result;
  }

  function listInstruments() {
    var list = document.createDocumentFragment();
    for (var instrument = 0; instrument < Module._player_instrument_count(); ++instrument) {
      var item = document.createElement('li');
      item.textContent = displayedName(Module._player_instrument_name(instrument));
      var samples = document.createElement('ul');
      for (var sample = 0; sample < Module._player_sample_count(instrument); ++sample) {
        var name = displayedName(Module._player_sample_name(instrument, sample));
        if (!name.trim()) continue;
        var line = document.createElement('li');
        line.textContent = name;
        samples.appendChild(line);
      }
      if (samples.firstChild) item.appendChild(samples);
      list.appendChild(item);
    }
    page.instruments.replaceChildren(list);
  }

  function listChannels() {
    meters = [];
    var list = document.createDocumentFragment();
    for (var channel = 0; channel < Module._player_channel_count(); ++channel) {
      var meter = document.createElement('meter');
      meter.min = 0;
      meter.max = METER_STEPS;
      meter.value = 0;
      meter.setAttribute('aria-label', 'Channel ' + (channel + 1));
      meters.push(meter);
      list.appendChild(meter);
    }
    page.meters.replaceChildren(list);
  }

  function showTime(milliseconds) {
    var length = lengthMs >= 0 ? clock(lengthMs) : 'no end';
    showOnce('time', clock(milliseconds), function(text) {
      page.time.textContent = text;
      page.progress.setAttribute('aria-valuenow', Math.floor(milliseconds / 1000));
      page.progress.setAttribute('aria-valuetext', text + ' of ' + length);
    });
    var fraction = lengthMs > 0 ? Math.min(milliseconds / lengthMs, 1) : 0;
    showOnce('bar', Math.round(fraction * 1000), function(permille) {
      page['progress-bar'].style.transform = 'scaleX(' + permille / 1000 + ')';
    });
  }

  function showPlayButton() {
    showOnce('play', ended ? 'Play again' : paused ? 'Play' : 'Pause', function(text) {
      page.play.textContent = text;
    });
  }

  function showEnded(text) {
    showOnce('ended', text, function() { page.ended.textContent = text; });
  }

  function active() { return playing && !paused && !ended; }

  // Follows what is heard, one animation frame at a time, while a module plays unpaused.
  function follow() {
    following = false;
    if (!active()) return;
    if (Module._player_heard(status)) {
      var heard = new Int32Array(Module.HEAPU8.buffer, status, 4);
      showTime(heard[0]);
      showOnce('order', heard[1] + 1, function(order) { page.order.textContent = order; });
      showOnce('row', heard[2], function(row) { page.row.textContent = row; });
      meters.forEach(function(meter, channel) {
        var level = Math.round(Module._player_level(channel) * METER_STEPS);
        if (meter.value !== level) meter.value = level;
      });
      if (heard[3]) {
        songEnded();
        return;
      }
    }
    wake();
  }

  function wake() {
    if (!active() || following) return;
    following = true;
    requestAnimationFrame(follow);
  }

  function songEnded() {
    ended = true;
    Module._player_pause(1);  // nothing more to hear: the output's callbacks rest
    meters.forEach(function(meter) { meter.value = 0; });
    if (page.end.value === 'next' && current + 1 < queue.length) {
      playAt(current + 1);
      return;
    }
    showTime(lengthMs >= 0 ? lengthMs : 0);
    showEnded('The song has ended.');
    showPlayButton();
  }

  function startSong(entry, bytes) {
    var result = load(entry.name, bytes, true);
    if (!result) {  // what played goes on
      if (page.end.value === 'next' && current + 1 < queue.length) playAt(current + 1);
      return;
    }
    shown = {};
    page.title.textContent = displayedName(Module._player_title()) || entry.name;
    page.orders.textContent = Module._player_order_count();
    lengthMs = Module._player_length();
    page.length.textContent = lengthMs >= 0 ? clock(lengthMs) : 'no end';
    page.progress.setAttribute('aria-valuemax', Math.max(lengthMs, 0) / 1000 | 0);
    listInstruments();
    listChannels();
    showTime(0);
    showOnce('order', 1, function(order) { page.order.textContent = order; });
    showOnce('row', 0, function(row) { page.row.textContent = row; });
    page['output-name'].textContent = entry.name;
    page['output-reason'].textContent = NO_OUTPUT_REASON;
    page['output-problem'].hidden = result !== NO_OUTPUT;
    page.now.hidden = false;
    playing = result === PLAYING;
    paused = false;
    ended = false;
    page.play.disabled = !playing;
    showEnded('');
    showPlayButton();
    wake();
  }

  function showQueue() {
    page['queue-part'].hidden = queue.length < 2;
    page.queue.replaceChildren.apply(page.queue, queue.map(function(entry, index) {
      var item = document.createElement('li');
      item.textContent = entry.name;
      if (index === current) item.setAttribute('aria-current', 'true');
      return item;
    }));
  }

  function playAt(index) {
    current = index;
    showQueue();
    var entry = queue[index];
    entry.read().then(function(bytes) {
      if (current !== index) return;  // another choice came meanwhile
      if (ready) startSong(entry, bytes); else entry.bytes = bytes;
    }, function(error) {
      if (current !== index) return;
      showProblem(entry.name, error.message);
      if (page.end.value === 'next' && index + 1 < queue.length) playAt(index + 1);
    });
  }

  function openFiles(files) {
    if (!files.length) return;
    page['load-problem'].hidden = true;
    queue = Array.from(files, function(file) {
      return {name: file.name, read: function() {
        return file.arrayBuffer().then(function(buffer) { return new Uint8Array(buffer); },
                                       function() { throw new Error('the file cannot be read'); });
      }};
    });
    playAt(0);
  }

  // Only modules of this page's own origin are fetched.
  function fetchModule(address) {
    var url = new URL(address, location.href);
    if (url.origin !== location.origin) {
      return Promise.reject(new Error('only modules from this page\'s own host are loaded'));
    }
    return fetch(url).catch(function() {
      throw new Error('the server cannot be reached');
    }).then(function(response) {
      if (!response.ok) throw new Error('the server answered ' + response.status);
      return response.arrayBuffer();
    }).then(function(buffer) { return new Uint8Array(buffer); });
  }

  function togglePause() {
    if (!playing) return;
    if (ended) {
      seekTo(0);
      return;
    }
    paused = !paused;
    Module._player_pause(paused ? 1 : 0);
    showPlayButton();
    wake();
  }

  function seekTo(milliseconds) {
    if (!playing) return;
    var aim = Math.max(0, lengthMs >= 0 ? Math.min(milliseconds, lengthMs) : milliseconds);
    if (!Module._player_seek(aim)) return;
    if (ended) {
      ended = false;
      if (!paused) Module._player_pause(0);
      showEnded('');
      showPlayButton();
    }
    showTime(aim);
    wake();
  }

  function seekBy(milliseconds) {
    if (!playing || !Module._player_heard(status)) return;
    seekTo(new Int32Array(Module.HEAPU8.buffer, status, 4)[0] + milliseconds);
  }

  function hex(buffer) {
    return Array.from(new Uint8Array(buffer), function(byte) {
      return (byte < 16 ? '0' : '') + byte.toString(16);
    }).join('');
  }

  // The test hook.
  function render(address, secondsText) {
    var seconds = /^[1-9][0-9]{0,3}$/.test(secondsText || '') ? Number(secondsText) : 0;
    if (!seconds) {
      showProblem(address, 'seconds must be a whole number from 1 to 9999');
      return;
    }
    fetchModule(address).then(function(bytes) {
      if (!load(address, bytes, false)) return;
      var frames = seconds * RATE;
      var pcm = new Uint8Array(frames * BYTES_PER_FRAME);
      var chunk = RATE;
      var out = Module._malloc(chunk * BYTES_PER_FRAME);
      for (var done = 0; done < frames; done += chunk) {
        var count = Math.min(chunk, frames - done);
        Module._player_render(out, count);
        pcm.set(Module.HEAPU8.subarray(out, out + count * BYTES_PER_FRAME), done * BYTES_PER_FRAME);
      }
      Module._free(out);
      return crypto.subtle.digest('SHA-256', pcm).then(function(digest) {
        page['pcm-sha256'].textContent = hex(digest);
        page.render.hidden = false;
      });
    }).catch(function(error) {
      showProblem(address, error.message);
    });
  }

  // The output opened but went silent later (its worklet script did not load).
  Module.soundFailed = function(reason) {
    page['output-reason'].textContent = reason;
    page['output-problem'].hidden = false;
  };

  Module.onRuntimeInitialized = function() {
    ready = true;
    status = Module._malloc(4 * 4);
    // A reloaded page may keep the controls as the visitor left them.
    Module._player_set_end_mode(page.end.value === 'loop' ? END_LOOP : END_ONCE);
    Module._player_set_volume(Number(page.volume.value));
    var query = new URLSearchParams(location.search);
    if (query.has('render')) {
      render(query.get('render'), query.get('seconds'));
      return;
    }
    if (query.has('url')) {
      var address = query.get('url');
      // Browsers start no sound before the visitor has done something on the page.
      if (navigator.userActivation && !navigator.userActivation.hasBeenActive) {
        page['start-note'].hidden = false;
        var started = function() {
          if (!navigator.userActivation.hasBeenActive) return;  // Escape, for one, does not count
          page['start-note'].hidden = true;
          document.removeEventListener('pointerdown', started);
          document.removeEventListener('keydown', started);
        };
        document.addEventListener('pointerdown', started);
        document.addEventListener('keydown', started);
      }
      queue = [{name: address, read: function() { return fetchModule(address); }}];
      playAt(0);
      return;
    }
    var entry = queue[current];
    if (entry && entry.bytes) startSong(entry, entry.bytes);
  };

  page.file.addEventListener('change', function() {
    openFiles(page.file.files);
    page.file.value = '';
  });
  // The whole page takes dropped files.
  window.addEventListener('dragover', function(event) {
    event.preventDefault();
    document.body.classList.add('over');
  });
  window.addEventListener('dragleave', function(event) {
    if (!event.relatedTarget) document.body.classList.remove('over');
  });
  window.addEventListener('drop', function(event) {
    event.preventDefault();
    document.body.classList.remove('over');
    openFiles(event.dataTransfer.files);
  });
  page.play.addEventListener('click', togglePause);
  page.progress.addEventListener('pointerdown', function(event) {
    var box = page.progress.getBoundingClientRect();
    if (lengthMs > 0) seekTo((event.clientX - box.left) / box.width * lengthMs);
  });
  page.volume.addEventListener('input', function() {
    Module._player_set_volume(Number(page.volume.value));
    page.volume.setAttribute('aria-valuetext', page.volume.value + ' %');
  });
  page.end.addEventListener('change', function() {
    if (ready) Module._player_set_end_mode(page.end.value === 'loop' ? END_LOOP : END_ONCE);
  });
  document.addEventListener('keydown', function(event) {
    if (event.altKey || event.ctrlKey || event.metaKey || !playing) return;
    var target = event.target;
    // Controls that take these keys themselves: a button or the file chooser would take Space
    // twice, the volume and the end choice use the arrows. The position slider takes them here.
    var control = target.closest && target.closest('button, select, textarea, input, a[href], [contenteditable]');
    if (event.key === ' ') {
      if (control && target.type !== 'range') return;
      event.preventDefault();
      togglePause();
      return;
    }
    if (control) return;
    var onPosition = target === page.progress;
    var steps = {ArrowLeft: -SEEK_STEP_MS, ArrowRight: SEEK_STEP_MS, PageDown: -PAGE_STEP_MS, PageUp: PAGE_STEP_MS};
    if (onPosition) {
      steps.ArrowDown = -SEEK_STEP_MS;
      steps.ArrowUp = SEEK_STEP_MS;
    }
    if (event.key in steps) seekBy(steps[event.key]);
    else if (event.key === 'Home') seekTo(0);
    else if (event.key === 'End' && lengthMs >= 0) seekTo(lengthMs);
    else return;
    event.preventDefault();
  });
})();
