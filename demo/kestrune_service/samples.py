"""The demo catalogue: a few drum and synth samples synthesised as 16-bit stereo WAV files at start-up.

Every sample is made from fixed seeds, so the same bytes come out on every machine and every run.
"""

from __future__ import annotations

import hashlib
import io
import math
import random
import struct
import wave
from array import array
from dataclasses import dataclass

RATE = 44100
CHANNELS = 2
PEAK_COUNT = 48


@dataclass(frozen=True)
class Sample:
    sample_id: str  # the id the page hands to the drag commands
    slug: str  # file stem, also the address under /kestrune/samples/
    title: str
    kind: str
    bpm: int | None
    key: str | None
    data: bytes  # the whole WAV file
    peaks: tuple[float, ...]  # waveform outline for the page, 0..1

    @property
    def file_name(self) -> str:
        return f"{self.slug}.wav"

    @property
    def seconds(self) -> float:
        return (len(self.data) - 44) / (RATE * CHANNELS * 2)

    @property
    def sha256(self) -> str:
        return hashlib.sha256(self.data).hexdigest()

    def describe(self) -> dict:
        return {
            "id": self.sample_id,
            "slug": self.slug,
            "title": self.title,
            "kind": self.kind,
            "bpm": self.bpm,
            "key": self.key,
            "fileName": self.file_name,
            "url": f"/kestrune/samples/{self.file_name}",
            "bytes": len(self.data),
            "seconds": round(self.seconds, 2),
            "peaks": [round(p, 3) for p in self.peaks],
        }


def _decay(n: int, length: int, speed: float) -> float:
    return math.exp(-speed * n / length)


def _kick(seconds: float = 0.55) -> list[float]:
    length = int(RATE * seconds)
    out = []
    phase = 0.0
    for n in range(length):
        t = n / RATE
        freq = 48 + 110 * math.exp(-t * 28)  # the pitch drops fast: the thump of a kick
        phase += 2 * math.pi * freq / RATE
        click = 0.35 * math.exp(-t * 400)
        out.append((math.sin(phase) + click) * _decay(n, length, 6.0))
    return out


def _snare(seconds: float = 0.32, seed: int = 7) -> list[float]:
    rng = random.Random(seed)
    length = int(RATE * seconds)
    out = []
    for n in range(length):
        t = n / RATE
        body = 0.55 * math.sin(2 * math.pi * 185 * t) * math.exp(-t * 32)
        noise = rng.uniform(-1, 1) * _decay(n, length, 9.0)
        out.append(0.75 * (body + 0.8 * noise))
    return out


def _hat(seconds: float = 0.09, seed: int = 11) -> list[float]:
    rng = random.Random(seed)
    length = int(RATE * seconds)
    out = []
    previous = 0.0
    for n in range(length):
        white = rng.uniform(-1, 1)
        high = white - previous  # a first difference keeps the hiss and drops the low end
        previous = white
        out.append(0.45 * high * _decay(n, length, 7.0))
    return out


def _pad(seconds: float = 4.0) -> tuple[list[float], list[float]]:
    length = int(RATE * seconds)
    notes = [220.0, 261.63, 329.63, 392.0]  # A minor seven
    left, right = [], []
    attack = int(RATE * 0.8)
    release = int(RATE * 1.2)
    for n in range(length):
        t = n / RATE
        envelope = min(1.0, n / attack) * min(1.0, (length - n) / release)
        l = r = 0.0
        for index, f in enumerate(notes):
            detune = 1.0 + 0.0025 * (index - 1.5)
            l += math.sin(2 * math.pi * f * detune * t)
            r += math.sin(2 * math.pi * f / detune * t + 0.3 * index)
        wobble = 0.85 + 0.15 * math.sin(2 * math.pi * 0.25 * t)
        left.append(0.2 * envelope * wobble * l)
        right.append(0.2 * envelope * wobble * r)
    return left, right


def _add(track: list[float], hit: list[float], at: int, gain: float) -> None:
    end = min(len(track), at + len(hit))
    for i in range(at, end):
        track[i] += gain * hit[i - at]


def _loop(bars: int = 12, bpm: int = 120) -> tuple[list[float], list[float]]:
    """A drum loop with a bass line, long enough to be a few MiB as a WAV file."""
    beat = int(RATE * 60 / bpm)
    bar = beat * 4
    kick, snare, hat = _kick(), _snare(), _hat()
    bass_notes = [55.0, 55.0, 65.41, 49.0]  # A, A, C, G: one per bar, repeating
    patterns = []
    for variant in range(len(bass_notes)):
        left = [0.0] * bar
        for step in range(8):  # eighth notes
            at = step * beat // 2
            _add(left, hat, at, 0.5 if step % 2 else 0.8)
        for at in (0, beat * 2 + beat // 2 if variant % 2 else beat * 2):
            _add(left, kick, at, 0.9)
        for at in (beat, beat * 3):
            _add(left, snare, at, 0.7)
        freq = bass_notes[variant]
        for n in range(bar):
            t = n / RATE
            note_pos = n % (beat // 2)
            gate = math.exp(-note_pos / (beat * 0.3))
            left[n] += 0.3 * gate * math.sin(2 * math.pi * freq * t)
        right = [0.92 * value for value in left]
        for step in range(1, 8, 2):  # off-beat hats sit a little to the right
            _add(right, hat, step * beat // 2, 0.25)
        patterns.append((left, right))
    out_left, out_right = [], []
    for index in range(bars):
        left, right = patterns[index % len(patterns)]
        out_left.extend(left)
        out_right.extend(right)
    return out_left, out_right


def _encode(left: list[float], right: list[float]) -> bytes:
    frames = array("h")
    peak = max(1e-9, max(max(map(abs, left)), max(map(abs, right))))
    scale = 0.89 * 32767 / peak  # normalise to about -1 dBFS
    for l, r in zip(left, right):
        frames.append(int(l * scale))
        frames.append(int(r * scale))
    if frames.itemsize != 2:
        raise RuntimeError("16-bit samples need a 2-byte array type")
    if struct.pack("=h", 1) != struct.pack("<h", 1):
        frames.byteswap()
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as out:
        out.setnchannels(CHANNELS)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames.tobytes())
    return buffer.getvalue()


def _peaks(left: list[float]) -> tuple[float, ...]:
    size = max(1, len(left) // PEAK_COUNT)
    raw = [max(map(abs, left[i : i + size])) for i in range(0, size * PEAK_COUNT, size)]
    top = max(raw) or 1.0
    return tuple(value / top for value in raw)


def _mono(signal: list[float]) -> tuple[list[float], list[float]]:
    return signal, signal


def build_catalogue() -> list[Sample]:
    """Synthesises the demo samples. Takes a second or two; call once at start-up."""
    made = [
        ("6f1c2a9e-3b47-4d8a-9e52-0c7d41a8b3f1", "kick-deep", "Deep Kick", "One-shot", None, None, _mono(_kick())),
        ("b8e3d0f4-52c6-4e19-a7d3-9f4b6a2c1e07", "snare-crack", "Crack Snare", "One-shot", None, None, _mono(_snare())),
        ("2d9a7c15-e8b3-4f60-8c21-5a3e9b7d4f6c", "hat-closed", "Closed Hat", "One-shot", None, None, _mono(_hat())),
        ("c47e1b38-0a9d-4c25-b6f8-e2d15a3c9b70", "pad-dusk", "Dusk Pad", "Texture", None, "Am7", _pad()),
        ("9e6b3f02-7d14-4a8c-95e1-3c8a0f6d2b4e", "loop-night-drive", "Night Drive Loop", "Loop", 120, "Am", _loop()),
    ]
    catalogue = []
    for sample_id, slug, title, kind, bpm, key, (left, right) in made:
        catalogue.append(
            Sample(
                sample_id=sample_id,
                slug=slug,
                title=title,
                kind=kind,
                bpm=bpm,
                key=key,
                data=_encode(left, right),
                peaks=_peaks(left),
            )
        )
    return catalogue
