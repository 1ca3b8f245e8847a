#!/usr/bin/python3
"""Sound measurements for the built-in cabinet responses and the shipped presets.

A developer's tool (numpy and scipy), not part of the build. Levels are mean power per
band in dB; "re mids" means re the 500-1500 Hz band.

  measure.py irs DIR                      the impulse responses in DIR (build/assets/ir)
  measure.py cabs CLI DI.wav              the phrase through CLEAN and CRUNCH with each cab
  measure.py presets CLI DI.wav DIR|FILE...  the phrase (and a sine) through each .orv given or in DIR

CLI is build/bin/orvvix-cli; DI.wav is written by `orvvix-cli phrase --out DI.wav`.
"""
import glob
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

OCTAVES = [(60, 100), (100, 200), (200, 400), (400, 800), (800, 1600), (1600, 3200), (3200, 6400), (6400, 12800)]


def read(path):
    rate, x = wavfile.read(path)
    x = x.astype(np.float64)
    if x.ndim > 1:
        x = x.mean(axis=1) if x.shape[1] > 1 else x[:, 0]
    return rate, x


class Spectrum:
    def __init__(self, rate, x, size=None):
        n = size or len(x)
        self.power = np.abs(np.fft.rfft(x, n)) ** 2
        self.hz = np.fft.rfftfreq(n, 1.0 / rate)

    def level(self, lo, hi):
        band = self.power[(self.hz >= lo) & (self.hz < hi)]
        return 10 * np.log10(band.mean() + 1e-30)

    def third(self, centre):
        return self.level(centre * 2 ** (-1 / 6), centre * 2 ** (1 / 6))

    def octaves_re_loudest(self):
        o = np.array([self.level(lo, hi) for lo, hi in OCTAVES])
        return o - o.max()


def irs(directory):
    print("%-11s %5s %5s %5s %5s %6s %6s %5s  octaves re loudest (60 100 200 400 800 1.6k 3.2k 6.4k)"
          % ("IR", "resHz", "res", "dip", "pres", "8k", "10-12k", "ms"))
    for path in sorted(glob.glob(os.path.join(directory, "*.wav"))):
        rate, x = read(path)
        x /= np.max(np.abs(x))
        s = Spectrum(rate, x, 1 << 17)
        mids = s.level(500, 1500)
        centres = np.geomspace(60, 300, 30)
        lows = [s.third(c) - mids for c in centres]
        dip = min(s.third(c) - mids for c in np.geomspace(300, 800, 12))
        presence = max(s.third(c) - mids for c in np.geomspace(2000, 4000, 10))
        audible = np.where(np.abs(x) * 0.891 > 1e-4)[0]  # files peak at -1 dBFS; JUCE trims below -80
        print("%-11s %5.0f %5.1f %5.1f %5.1f %6.1f %6.1f %5.0f  %s"
              % (os.path.basename(path)[:-4], centres[int(np.argmax(lows))], max(lows), dip, presence,
                 s.level(7500, 8500) - mids, s.level(10000, 12000) - mids, 1000.0 * (audible[-1] + 1) / rate,
                 " ".join("%5.1f" % v for v in s.octaves_re_loudest())))


def render(cli, di, out, args):
    subprocess.run([cli, "render", "--in", di, "--out", out] + args, check=True)
    return read(out)


def cabs(cli, di):
    modes = {"CLEAN": ["--set", "channelSwitch=0"], "CRUNCH": ["--set", "channelSwitch=1", "--set", "ampCh2Gain=7"]}
    with tempfile.TemporaryDirectory() as tmp:
        for mode, args in modes.items():
            print("%s: RMS dB, octaves re loudest (60 100 200 400 800 1.6k 3.2k 6.4k), 8k and 10-12k re mids" % mode)
            levels = []
            for index in range(1, 27):
                rate, y = render(cli, di, os.path.join(tmp, "o.wav"),
                                 ["--layout", "1x1", "--set", "cab1Index=%d" % index, "--set", "cab2On=0"] + args)
                s = Spectrum(rate, y)
                mids = s.level(500, 1500)
                rms = 20 * np.log10(np.sqrt(np.mean(y ** 2)) + 1e-12)
                levels.append(rms)
                print("cab %2d %6.1f | %s | %6.1f %6.1f" % (index, rms, " ".join("%5.1f" % v for v in s.octaves_re_loudest()),
                                                          s.level(7500, 8500) - mids, s.level(10000, 12000) - mids))
            print("RMS spread %.1f dB" % (max(levels) - min(levels)))


def sine_thd(cli, preset, tmp, rate=48000, hz=220.0, amplitude=0.1, seconds=2.0):
    """THD+N in % of a sine at about the phrase's RMS through the preset, rack and limiter off."""
    t = np.arange(int(rate * seconds)) / rate
    path = os.path.join(tmp, "sine.wav")
    wavfile.write(path, rate, (amplitude * np.sin(2 * np.pi * hz * t)).astype(np.float32))
    _, y = render(cli, path, os.path.join(tmp, "sine_out.wav"),
                  ["--layout", "1x1", "--preset", preset, "--set", "safeMode=0",
                   "--set", "delayRackOn=0", "--set", "reverbRackOn=0", "--set", "chorusRackOn=0"])
    y = y[len(y) // 2:]
    p = np.abs(np.fft.rfft(y * np.hanning(len(y)))) ** 2
    f = np.fft.rfftfreq(len(y), 1.0 / rate)
    fundamental = p[(f > hz * 0.97) & (f < hz * 1.03)].sum()
    rest = p[(f > 40) & (f < 16000)].sum() - fundamental
    return 100.0 * np.sqrt(rest / (fundamental + 1e-30))


def presets(cli, di, directories):
    """Per preset: RMS and peak of the phrase with the limiter off (peak over both channels),
    RMS re the Default preset, the level in the phrase's silent gap (7.1-7.9 s) and over 2 s
    after its end (delay and reverb tails), the sine's THD+N, the share of 300 Hz-3 kHz in
    80 Hz-12 kHz, and 8 kHz and 60-200 Hz re the mids."""
    files = sorted(f for d in directories for f in (glob.glob(os.path.join(d, "*.orv")) if os.path.isdir(d) else [d]))
    with tempfile.TemporaryDirectory() as tmp:
        rate, dry = read(di)
        end = len(dry)
        padded = os.path.join(tmp, "di.wav")
        wavfile.write(padded, rate, np.concatenate([dry / 2147483648.0 if np.max(np.abs(dry)) > 2 else dry,
                                                    np.zeros(3 * rate)]).astype(np.float32))
        rows = []
        for preset in files:
            out = os.path.join(tmp, "p.wav")
            subprocess.run([cli, "render", "--in", padded, "--out", out, "--layout", "2x2", "--preset", preset,
                            "--set", "safeMode=0"], check=True)
            _, stereo = wavfile.read(out)
            y = stereo.astype(np.float64).mean(axis=1)
            db = lambda v: 20 * np.log10(np.sqrt(np.mean(v ** 2)) + 1e-12)
            rms = db(y[:end])
            s = Spectrum(rate, y[:end])
            mids = s.level(500, 1500)
            rows.append((os.path.basename(preset)[:-4], rms, 20 * np.log10(np.max(np.abs(stereo)) + 1e-12),
                         db(y[int(7.1 * rate):int(7.9 * rate)]) - rms, db(y[end + rate // 5:end + rate * 11 // 5]) - rms,
                         sine_thd(cli, preset, tmp), s.level(300, 3000) - s.level(80, 12000),
                         s.level(7500, 8500) - mids, s.level(60, 200) - mids))
        reference = next((r[1] for r in rows if r[0] == "Default"), rows[0][1])
        print("%-28s %6s %6s %6s %6s %6s %6s %6s %6s %6s" % ("preset", "RMS", "reDef", "peak", "gap", "tail", "thd%",
                                                             "300-3k", "8k", "60-200"))
        for r in rows:
            print("%-28s %6.1f %6.1f %6.1f %6.1f %6.1f %6.1f %6.1f %6.1f %6.1f" % (r[0], r[1], r[1] - reference, *r[2:]))


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "irs":
        irs(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "cabs":
        cabs(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 5 and sys.argv[1] == "presets":
        presets(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        print(__doc__)
        sys.exit(2)
