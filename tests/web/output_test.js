// The web test's page for the sound output (tests/web/output_test.html, run by
// tests/web/web_test.sh): plays ?module=URL through player.js's output with a recorder
// (output_tap.js) between the output's node and the speakers from the output's first frame; after
// a few seconds it keeps the output's reports from the program for longer than the ring lasts,
// so that refills come late. outputTest.state says how far it is; the recording and the late
// blocks counted are in outputTest.result.
'use strict';
var Module = {};

var outputTest = (function() {
  var RATE = 44100;
  var SECONDS_BEFORE_LAPSE = 3;
  var REPORTS_KEPT = 25;  // blocks of about 20 ms: more than the ring's 20, so refills come late
  var SECONDS_AFTER_LAPSE = 1.5;
  var test = {state: '', result: ''};
  var recorded = [[], []];
  var frames = 0;
  var lapseAt = 0;
  var done = false;

  function fail(reason) { test.state = 'failed: ' + reason; }

  function load(bytes) {
    var data = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, data);
    var loaded = Module._player_load(data, bytes.length, 1) !== 0;
    Module._free(data);
    return loaded;
  }

  // Two's complement little-endian 16-bit stereo in base64; a sample that is no whole 16-bit
  // value times 1/32768 fails the test.
  function pcmBase64() {
    var bytes = new Uint8Array(frames * 4);
    var view = new DataView(bytes.buffer);
    var i = 0;
    for (var chunk = 0; chunk < recorded[0].length; ++chunk) {
      for (var frame = 0; frame < recorded[0][chunk].length; ++frame) {
        for (var channel = 0; channel < 2; ++channel, i += 2) {
          var value = recorded[channel][chunk][frame] * 32768;
          if (value !== Math.round(value) || value < -32768 || value > 32767) return null;
          view.setInt16(i, value, true);
        }
      }
    }
    var text = '';
    for (i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  // What the program says has been heard of the song, from the output's position.
  function heardMilliseconds() {
    var status = Module._malloc(16);  // milliseconds of the song heard, order, row, end heard
    var heard = Module._player_heard(status) ? Module.HEAP32[status >> 2] : -1;
    Module._free(status);
    return heard;
  }

  function record(copy) {
    if (done) return;
    recorded[0].push(copy[0]);
    recorded[1].push(copy[1]);
    frames += copy[0].length;
    var output = webPage.audio;
    var lapseFrames = (output.ringBlocks * output.blockFrames) + SECONDS_BEFORE_LAPSE * RATE;
    if (!lapseAt && frames >= lapseFrames) {
      lapseAt = frames;
      test.lateBefore = output.late;
      var port = output.node.port;
      var report = port.onmessage;
      var kept = 0;
      port.onmessage = function(event) {
        if (kept++ < REPORTS_KEPT) return;
        report(event);
      };
    }
    if (lapseAt && frames >= lapseAt + REPORTS_KEPT * output.blockFrames + SECONDS_AFTER_LAPSE * RATE) {
      done = true;
      var pcm = pcmBase64();
      if (!pcm) return fail('the output played samples that are not 16-bit');
      test.result = JSON.stringify({blockFrames: output.blockFrames, ringBlocks: output.ringBlocks,
                                    lapseAt: lapseAt, lateBefore: test.lateBefore,
                                    lateAfter: output.late, heardMs: heardMilliseconds(), pcm: pcm});
      test.state = 'recorded';
    }
  }

  // The recorder goes in while the context waits for the user: it hears the output's first frame.
  function tap(output) {
    if (output.audio.state !== 'suspended' || output.taken !== 0)
      return fail('the output ran before a key was pressed');
    output.audio.audioWorklet.addModule('output_tap.js').then(function() {
      var recorder = new AudioWorkletNode(output.audio, 'output-tap', {
        numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2], channelCount: 2,
        channelCountMode: 'explicit', channelInterpretation: 'discrete'});
      recorder.port.onmessage = function(event) { record(event.data); };
      output.node.disconnect();
      output.node.connect(recorder);
      recorder.connect(output.audio.destination);
      test.state = 'tapped';
    }, function(error) { fail('no recorder: ' + error); });
  }

  function waitForNode() {
    var output = webPage.audio;
    if (output.failure) return fail(output.failure);
    if (output.node) return tap(output);
    setTimeout(waitForNode, 10);
  }

  // A load whose output's script is no script: the failure shows in webPage.audio.failure.
  test.failScript = function() {
    Module.locateFile = function(path, directory) {
      return directory + (path === 'web_audio_worklet.js' ? 'output_test.html' : path);
    };
    if (!load(test.bytes)) return fail('the output did not open');
    test.state = 'opened';
  };

  Module.onRuntimeInitialized = function() {
    var url = new URLSearchParams(location.search).get('module');
    fetch(url).then(function(response) { return response.arrayBuffer(); }).then(function(buffer) {
      test.bytes = new Uint8Array(buffer);
      if (!load(test.bytes)) return fail('the module did not play');
      waitForNode();
    }, function(error) { fail('no module: ' + error); });
  };
  return test;
})();
