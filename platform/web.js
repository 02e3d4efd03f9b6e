// The web backend's JavaScript (linked with --js-library): the canvas #screen and the Web Audio
// output. Everything the C++ side needs is passed in; nothing here keeps program state but the
// canvas context and the one audio output.
mergeInto(LibraryManager.library, {
  $webPage: {context: null, audio: null},

  web_canvas_put__deps: ['$webPage'],
  web_canvas_put: function(rgba, width, height) {
    var canvas = document.getElementById('screen');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      webPage.context = null;
    }
    if (!webPage.context) webPage.context = canvas.getContext('2d');
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    webPage.context.putImageData(new ImageData(pixels, width, height), 0, 0);
  },

  web_canvas_show: function(shown) {
    document.getElementById('screen').hidden = !shown;
  },

  web_canvas_show_cursor: function(shown) {
    document.getElementById('screen').style.cursor = shown ? '' : 'none';
  },

  // A ScriptProcessor rather than an AudioWorklet: its callback runs on the page's own thread,
  // where the ring is, so the output reads the ring in place and needs no shared memory.
  web_audio_start__deps: ['$webPage'],
  web_audio_start: function(rate, ring, ringBytes) {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var audio;
    try {
      audio = new Context({sampleRate: rate});
    } catch (error) {
      return 0;
    }
    var node = audio.createScriptProcessor(2048, 0, 2);
    var ringFrames = ringBytes / 4;
    var output = {audio: audio, node: node, taken: 0};
    node.onaudioprocess = function(event) {
      var left = event.outputBuffer.getChannelData(0);
      var right = event.outputBuffer.getChannelData(1);
      var samples = HEAP16;
      var start = ring >> 1;
      var frame = output.taken % ringFrames;
      for (var i = 0; i < left.length; ++i) {
        left[i] = samples[start + 2 * frame] / 32768;
        right[i] = samples[start + 2 * frame + 1] / 32768;
        if (++frame === ringFrames) frame = 0;
      }
      output.taken += left.length;
      _web_audio_played();
    };
    node.connect(audio.destination);
    // Browsers start sound only after the user has done something on the page.
    if (audio.state === 'suspended') {
      var resume = function() {
        if (webPage.audio === output && !output.held) audio.resume();
        document.removeEventListener('pointerdown', resume);
        document.removeEventListener('keydown', resume);
      };
      document.addEventListener('pointerdown', resume);
      document.addEventListener('keydown', resume);
    }
    webPage.audio = output;
    return 1;
  },

  web_audio_taken__deps: ['$webPage'],
  web_audio_taken: function() {
    return webPage.audio ? webPage.audio.taken * 4 : 0;
  },

  web_audio_hold__deps: ['$webPage'],
  web_audio_hold: function(paused) {
    var output = webPage.audio;
    output.held = !!paused;
    if (paused) output.audio.suspend(); else output.audio.resume();
  },

  web_audio_stop__deps: ['$webPage'],
  web_audio_stop: function() {
    var output = webPage.audio;
    webPage.audio = null;
    output.node.onaudioprocess = null;
    output.node.disconnect();
    output.audio.close();
  },
});
