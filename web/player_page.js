// player.html: a module chosen or dropped is loaded and played through the page's sound output;
// title, order and row, time and a progress bar follow what is heard, and a module that does not
// load shows why. Test hook: ?render=MODULE_URL&seconds=S renders the first S seconds (S x 44,100
// frames of 16-bit little-endian stereo) without opening any output and writes their SHA-256 in
// hex into #pcm-sha256, or the reason a module does not load into #load-error.
'use strict';

var Module = {};

(function() {
  var RATE = 44100;
  var BYTES_PER_FRAME = 4;
  var page = {};
  ['file', 'drop', 'load-problem', 'load-name', 'load-error', 'load-warning', 'now', 'title',
   'order', 'orders', 'row', 'time', 'play', 'progress', 'render', 'pcm-sha256'].forEach(function(id) {
    page[id] = document.getElementById(id);
  });
  var ready = false;
  var pending = null;  // a module chosen before the program was ready
  var paused = false;
  var status = 0;      // three int32 in the program's memory, for _player_heard

  function showProblem(name, reason) {
    page['load-name'].textContent = name;
    page['load-error'].textContent = reason;
    page['load-problem'].hidden = false;
  }

  // Copies `bytes` into the program and loads them; true when the module loaded.
  function load(name, bytes, audible) {
    var data = Module._malloc(Math.max(bytes.length, 1));
    Module.HEAPU8.set(bytes, data);
    var loaded = Module._player_load(data, bytes.length, audible ? 1 : 0) !== 0;
    Module._free(data);
    page['load-problem'].hidden = true;
    page['load-warning'].hidden = true;
    if (!loaded) {
      showProblem(name, Module.UTF8ToString(Module._player_reason()) || 'no sound output');
      return false;
    }
    var warning = Module.UTF8ToString(Module._player_warning());
    if (warning) {
      page['load-warning'].textContent = name + ' loaded, but ' + warning + '.';
      page['load-warning'].hidden = false;
    }
    return true;
  }

  function play(name, bytes) {
    if (!load(name, bytes, true)) return;
    page.title.textContent = Module.UTF8ToString(Module._player_title()) || name;
    page.orders.textContent = Module._player_order_count();
    page.progress.max = Module._player_order_count();
    paused = false;
    page.play.textContent = 'Pause';
    page.now.hidden = false;
  }

  function open(file) {
    file.arrayBuffer().then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      if (ready) play(file.name, bytes); else pending = {name: file.name, bytes: bytes};
    }, function() {
      showProblem(file.name, 'the file cannot be read');
    });
  }

  function twoDigits(n) { return (n < 10 ? '0' : '') + n; }

  function follow() {
    if (!page.now.hidden && Module._player_heard(status)) {
      var heard = new Int32Array(Module.HEAPU8.buffer, status, 3);
      var seconds = Math.floor(heard[2] / 1000);
      page.order.textContent = heard[0] + 1;
      page.row.textContent = heard[1];
      page.time.textContent = Math.floor(seconds / 60) + ':' + twoDigits(seconds % 60);
      page.progress.value = heard[0] + 1;
    }
    requestAnimationFrame(follow);
  }

  function hex(buffer) {
    return Array.from(new Uint8Array(buffer), function(byte) {
      return (byte < 16 ? '0' : '') + byte.toString(16);
    }).join('');
  }

  // The test hook. Only modules of this page's own origin are fetched.
  function render(address, secondsText) {
    var url = new URL(address, location.href);
    var seconds = /^[1-9][0-9]{0,3}$/.test(secondsText || '') ? Number(secondsText) : 0;
    if (url.origin !== location.origin || !seconds) {
      showProblem(address, !seconds ? 'seconds must be a whole number from 1 to 9999'
                                    : 'only modules from this page\'s own host are loaded');
      return;
    }
    fetch(url).then(function(response) {
      if (!response.ok) throw new Error('the server answered ' + response.status);
      return response.arrayBuffer();
    }).then(function(buffer) {
      if (!load(address, new Uint8Array(buffer), false)) return;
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

  Module.onRuntimeInitialized = function() {
    ready = true;
    status = Module._malloc(3 * 4);
    var query = new URLSearchParams(location.search);
    if (query.has('render')) {
      render(query.get('render'), query.get('seconds'));
      return;
    }
    if (pending) play(pending.name, pending.bytes);
    pending = null;
    requestAnimationFrame(follow);
  };

  page.file.addEventListener('change', function() {
    if (page.file.files.length) open(page.file.files[0]);
    page.file.value = '';
  });
  page.drop.addEventListener('dragover', function(event) {
    event.preventDefault();
    page.drop.classList.add('over');
  });
  page.drop.addEventListener('dragleave', function() { page.drop.classList.remove('over'); });
  page.drop.addEventListener('drop', function(event) {
    event.preventDefault();
    page.drop.classList.remove('over');
    if (event.dataTransfer.files.length) open(event.dataTransfer.files[0]);
  });
  page.play.addEventListener('click', function() {
    paused = !paused;
    Module._player_pause(paused ? 1 : 0);
    page.play.textContent = paused ? 'Play' : 'Pause';
  });
  page.progress.addEventListener('click', function(event) {
    var box = page.progress.getBoundingClientRect();
    var order = Math.floor((event.clientX - box.left) / box.width * page.progress.max);
    Module._player_seek(Math.max(0, Math.min(order, page.progress.max - 1)));
  });
})();
