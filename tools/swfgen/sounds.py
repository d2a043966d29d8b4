"""The game's sounds, synthesised as 16-bit PCM: short tones for the effects and a loop for the music."""

import math

RATE = 22050
PEAK = 12000


def tone(notes, seconds, rate=RATE):
    """Notes (Hz) one after another over the given time, each under a fade-in and fade-out envelope."""
    total = int(seconds * rate)
    each = total // len(notes)
    samples = []
    for hz in notes:
        for i in range(each):
            envelope = min(1.0, i / (0.005 * rate), (each - 1 - i) / (0.02 * rate))
            samples.append(int(round(PEAK * envelope * math.sin(2 * math.pi * hz * i / rate))))
    return samples


def loop(seconds=2, rate=RATE):
    """A chord whose every partial completes whole cycles over the loop, so the last sample runs into the
    first without a step."""
    total = int(seconds * rate)
    cycles = (220, 277, 330)  # cycles per loop second; each completes seconds * cycles whole periods
    samples = []
    for i in range(total):
        value = sum(math.sin(2 * math.pi * c * i / rate) for c in cycles) / len(cycles)
        samples.append(int(round(PEAK * 0.6 * value)))
    return samples


SOUNDS = {
    "bgSound": lambda: loop(),
    "clickSound": lambda: tone([1320], 0.06),
    "congrSound": lambda: tone([523, 659, 784, 1047], 0.8),
    "droppedSound": lambda: tone([440], 0.08),
    "selectedSound": lambda: tone([660, 880], 0.2),
    "warningSound": lambda: tone([196, 165], 0.3),
}
