// The web test's recorder (tests/web/output_test.html): an AudioWorklet that passes its input on
// unchanged and posts a copy of every quantum, both channels, to the page.
'use strict';

class OutputTap extends AudioWorkletProcessor {
  process(inputs, outputs) {
    const input = inputs[0];
    const output = outputs[0];
    const copy = [];
    for (let channel = 0; channel < output.length; ++channel) {
      if (input[channel]) output[channel].set(input[channel]);
      copy.push(output[channel].slice());
    }
    this.port.postMessage(copy, copy.map((samples) => samples.buffer));
    return true;
  }
}

registerProcessor('output-tap', OutputTap);
