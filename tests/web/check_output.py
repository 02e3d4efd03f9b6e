"""Checks what the page's sound output played, as recorded by tests/web/output_test.html, against
xmrender's frames of the same module.

Usage: check_output.py RECORDING_JSON XMRENDER_WAV

The recording starts at the output's first frame: the silent ring (ring blocks x block frames),
then the song. Up to the lapse (lapseAt frames) every block must be xmrender's, block n of the
output being the song's block n - ring blocks, with no late block counted. From the lapse on, the
page kept the output's reports from the program for longer than the ring lasts: each block must
be either its own or, played late, the song's block one ring earlier (what its slot held), and
the output must have counted exactly the blocks played late. At the end of the recording, the
time the program says has been heard (from the output's position) must be the song's part of the
recording, less up to the four blocks that the output's last reports may trail it by. Prints one
line saying what held; exit code 0 when all did, 1 with the reason when not.
"""
import base64
import json
import sys
import wave

BYTES_PER_FRAME = 4


def main():
    with open(sys.argv[1]) as file:
        recording = json.load(file)
    with wave.open(sys.argv[2]) as reference_file:
        reference = reference_file.readframes(reference_file.getnframes())
    played = base64.b64decode(recording["pcm"])
    block_bytes = recording["blockFrames"] * BYTES_PER_FRAME
    ring = recording["ringBlocks"]
    lapse_block = recording["lapseAt"] // recording["blockFrames"]

    def song_block(number):
        return reference[number * block_bytes:(number + 1) * block_bytes]

    if played[:ring * block_bytes] != bytes(ring * block_bytes):
        return "the silent ring was not silent"
    if recording["lateBefore"] != 0:
        return f"{recording['lateBefore']} blocks were counted late before the lapse"
    replayed = 0
    blocks = len(played) // block_bytes
    for number in range(ring, blocks):
        block = played[number * block_bytes:(number + 1) * block_bytes]
        if block == song_block(number - ring):
            continue
        if number < lapse_block:
            return f"block {number} differs from xmrender's block {number - ring}"
        if number >= 2 * ring and block == song_block(number - 2 * ring):
            replayed += 1
            continue
        return f"block {number} is neither xmrender's block {number - ring} nor the one a ring earlier"
    if replayed == 0 or replayed != recording["lateAfter"]:
        return f"{replayed} blocks were played late, {recording['lateAfter']} counted"
    recorded_ms = (len(played) // BYTES_PER_FRAME - ring * recording["blockFrames"]) * 1000 / 44100
    if not recorded_ms - 4 * block_bytes / BYTES_PER_FRAME * 1000 / 44100 <= recording["heardMs"] <= recorded_ms:
        return f"{recording['heardMs']} ms heard by the program's count, {recorded_ms:.0f} ms recorded"
    seconds = (lapse_block - ring) * block_bytes / BYTES_PER_FRAME / 44100
    print(f"{seconds:.1f} s equal to xmrender's, none late; a lapse of the refills replayed "
          f"{replayed} blocks one ring old, all counted")
    return None


if __name__ == "__main__":
    failure = main()
    if failure:
        print(failure)
        sys.exit(1)
