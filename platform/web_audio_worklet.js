// The page's sound output on the audio rendering thread (loaded by platform/web.js with
// audioWorklet.addModule): a ring of blocks of 16-bit stereo frames, played slot by slot over and
// over. The page posts each block it renders with its number; block n plays in slot n % ring
// blocks, at frames n x block frames on. The ring starts silent and counts as blocks 0 .. ring
// blocks - 1. A block the output reaches before its own arrived is played as the slot holds it
// (one ring earlier's sound) and counted late. After each block it leaves, the output posts the
// frames it has taken and the late blocks so far: the page refills on that.
'use strict';

class RingOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.blockFrames = options.processorOptions.blockFrames;
    this.ringBlocks = options.processorOptions.ringBlocks;
    this.ring = new Int16Array(2 * this.blockFrames * this.ringBlocks);
    this.slotBlock = [];
    for (let slot = 0; slot < this.ringBlocks; ++slot) this.slotBlock.push(slot);
    this.taken = 0;
    this.late = 0;
    // A block arriving for the slot being played waits until the slot is left: a block sounds
    // all as one or all as the other.
    this.waiting = [];
    this.port.onmessage = (event) => this.receive(event.data);
  }

  playingSlot() { return Math.floor(this.taken / this.blockFrames) % this.ringBlocks; }

  receive(block) {
    const slot = block.number % this.ringBlocks;
    const inside = this.taken % this.blockFrames !== 0;
    if (inside && slot === this.playingSlot()) {
      this.waiting.push(block);
    } else {
      this.store(block);
    }
  }

  store(block) {
    const slot = block.number % this.ringBlocks;
    this.ring.set(block.samples, 2 * slot * this.blockFrames);
    this.slotBlock[slot] = block.number;
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1];
    for (let done = 0; done < left.length;) {
      const inBlock = this.taken % this.blockFrames;
      const number = Math.floor(this.taken / this.blockFrames);
      const slot = number % this.ringBlocks;
      if (inBlock === 0 && this.slotBlock[slot] !== number) ++this.late;
      const count = Math.min(left.length - done, this.blockFrames - inBlock);
      let sample = 2 * (slot * this.blockFrames + inBlock);
      for (let i = done; i < done + count; ++i, sample += 2) {
        left[i] = this.ring[sample] / 32768;
        right[i] = this.ring[sample + 1] / 32768;
      }
      done += count;
      this.taken += count;
      if (this.taken % this.blockFrames === 0) {
        this.waiting.forEach((block) => this.store(block));
        this.waiting = [];
        this.port.postMessage({taken: this.taken, late: this.late});
      }
    }
    return true;
  }
}

registerProcessor('ring-output', RingOutput);
