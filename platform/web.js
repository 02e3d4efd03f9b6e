// The web backend's JavaScript (linked with --js-library): the canvas #screen and the Web Audio
// output. Everything the C++ side needs is passed in; nothing here keeps program state but the
// canvas context and the one audio output.
mergeInto(LibraryManager.library, {
  $webPage: {context: null, audio: null},

  // Hands the output's node the blocks written for it, once it has one: each block's buffer moves.
  $webAudioDeliver: function(output) {
    if (!output.node) return;
    output.queue.forEach(function(block) {
      output.node.port.postMessage(block, [block.samples.buffer]);
    });
    output.queue = [];
  },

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

  // An AudioWorklet node (platform/web_audio_worklet.js) that keeps its own copy of the ring:
  // without shared memory it cannot read the program's, so each block rendered is posted to it,
  // and it posts back, after each block it leaves, the frames it has taken and the late blocks so
  // far, on which the program refills. Its script loads asynchronously: the output counts as open
  // once the context exists, blocks written before the node is made wait in `queue`, and a script
  // that fails to load leaves the reason in `failure`. `taken` and `late` are the node's last
  // report; pages and tests read them on webPage.audio.
  web_audio_start__deps: ['$webPage', '$webAudioDeliver'],
  web_audio_start: function(rate, blockFrames, ringBlocks) {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var audio;
    try {
      audio = new Context({sampleRate: rate});
    } catch (error) {
      return 0;
    }
    // Browsers give pages that are not secure (https or the local host) no audioWorklet.
    if (!audio.audioWorklet) {
      audio.close();
      return 0;
    }
    var output = {audio: audio, node: null, blockFrames: blockFrames, ringBlocks: ringBlocks,
                  queue: [], taken: 0, late: 0, held: false, failure: null};
    audio.audioWorklet.addModule(locateFile('web_audio_worklet.js')).then(function() {
      if (webPage.audio !== output) return;
      output.node = new AudioWorkletNode(audio, 'ring-output', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
        processorOptions: {blockFrames: blockFrames, ringBlocks: ringBlocks}});
      output.node.port.onmessage = function(event) {
        output.taken = event.data.taken;
        output.late = event.data.late;
        _web_audio_played();
      };
      webAudioDeliver(output);
      output.node.connect(audio.destination);
    }).catch(function(error) {
      if (webPage.audio !== output) return;
      output.failure = 'the sound output\'s script did not load (' + error + ')';
      console.error('web audio: ' + output.failure);
      if (Module.soundFailed) Module.soundFailed(output.failure);
    });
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

  // Copies the block's frames out of the program's memory for the node.
  web_audio_send__deps: ['$webPage', '$webAudioDeliver'],
  web_audio_send: function(number, frames) {
    var output = webPage.audio;
    var start = frames >> 1;
    output.queue.push({number: number, samples: HEAP16.slice(start, start + 2 * output.blockFrames)});
    webAudioDeliver(output);
  },

  web_audio_taken__deps: ['$webPage'],
  web_audio_taken: function() {
    return webPage.audio ? webPage.audio.taken : 0;
  },

  web_audio_late__deps: ['$webPage'],
  web_audio_late: function() {
    return webPage.audio ? webPage.audio.late : 0;
  },

  // The reason the output failed after it opened into `text` (`size` bytes); 0 while it has not.
  web_audio_failed__deps: ['$webPage'],
  web_audio_failed: function(text, size) {
    var output = webPage.audio;
    if (!output || !output.failure) return 0;
    stringToUTF8(output.failure, text, size);
    return 1;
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
    if (output.node) {
      output.node.port.onmessage = null;
      output.node.disconnect();
    }
    output.audio.close();
  },
});
