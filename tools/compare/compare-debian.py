#!/usr/bin/env python3
"""By-hand comparison of zkplay with openmpt123 and xmp on the modules of
Debian game data packages. Not part of the test suite: it downloads packages.

    tools/compare/compare-debian.py [--zkplay PATH] [--work DIR] [--keep]

Downloads the packages (apt-get download), unpacks them (dpkg-deb -x), renders
every MOD, S3M and XM with the three players (44.1 kHz, 16-bit stereo), and
prints per module: the durations, zkplay's difference to the nearer reference,
and the correlation of the loudness envelopes (RMS in 50 ms windows) over the
first 60 s against each reference, and of the references against each
other: where they disagree as much with each other as with zkplay (songs of
long ping-pong pads, say, whose channels sum in whatever phase each mixer
gives them), a low figure names no fault. The summary gives how many modules
lie within 2 % of a reference, the median of the better correlations, and the
worst modules.

    --channels  also renders every channel alone (solo.py makes the copies)
                and names the channels where the references agree with each
                other and zkplay does not: where to look for a fault.

Uses only the Python standard library.
"""
import argparse
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import wave
from array import array

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import solo  # noqa: E402

PACKAGES = ["freedroid-data", "heroes-sound-tracks", "tecnoballz-data", "njam-data", "pingus-data"]
EXTENSIONS = (".mod", ".s3m", ".xm")
RATE = 44100
WINDOW = RATE // 20  # 50 ms
ENVELOPE_SECONDS = 60
TIMEOUT = 600


def run(cmd, cwd=None):
    return subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=TIMEOUT, check=False)


def fetch(work):
    debs = os.path.join(work, "debs")
    root = os.path.join(work, "root")
    os.makedirs(debs, exist_ok=True)
    os.makedirs(root, exist_ok=True)
    for pkg in PACKAGES:
        if not any(f.startswith(pkg + "_") for f in os.listdir(debs)):
            r = run(["apt-get", "download", pkg], cwd=debs)
            if r.returncode != 0:
                print(f"# {pkg}: apt-get download failed: {r.stderr.decode(errors='replace').strip()}")
    for deb in sorted(os.listdir(debs)):
        if deb.endswith(".deb"):
            run(["dpkg-deb", "-x", os.path.join(debs, deb), root])
    found = []
    for d, _, files in os.walk(root):
        for f in files:
            if f.lower().endswith(EXTENSIONS):
                found.append(os.path.join(d, f))
    return sorted(found)


def read_wav(path):
    """Mono 16-bit frames of a 16-bit stereo WAV, and its duration."""
    with wave.open(path, "rb") as w:
        frames = w.getnframes()
        rate = w.getframerate()
        channels = w.getnchannels()
        keep = min(frames, rate * ENVELOPE_SECONDS)
        data = array("h")
        data.frombytes(w.readframes(keep))
    if sys.byteorder == "big":
        data.byteswap()
    return data, channels, frames / rate


def envelope(data, channels):
    step = WINDOW * channels
    env = []
    for start in range(0, len(data) - step + 1, step):
        block = data[start:start + step]
        env.append(math.sqrt(sum(v * v for v in block) / len(block)))
    return env


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return float("nan")
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    sa = math.sqrt(sum((x - ma) ** 2 for x in a))
    sb = math.sqrt(sum((y - mb) ** 2 for y in b))
    if sa == 0 or sb == 0:
        return 1.0 if sa == sb else 0.0
    return sum((x - ma) * (y - mb) for x, y in zip(a, b)) / (sa * sb)


def render_all(module, zkplay, tmp, quiet=False):
    """Durations and envelopes of the three renders; None where one failed."""
    base = os.path.join(tmp, "m" + os.path.splitext(module)[1].lower())
    shutil.copyfile(module, base)
    outs = {
        "zkplay": (os.path.join(tmp, "zk.wav"),
                   [zkplay, "--quiet", "--force", "--render", os.path.join(tmp, "zk.wav"), base]),
        "openmpt": (base + ".wav",
                    ["openmpt123", "--quiet", "--render", "--force", "--subsong", "0",
                     "--samplerate", str(RATE), "--no-float", base]),
        "xmp": (os.path.join(tmp, "xmp.wav"),
                ["xmp", "-q", "-f", str(RATE), "-o", os.path.join(tmp, "xmp.wav"), base]),
    }
    result = {}
    for name, (out, cmd) in outs.items():
        if os.path.exists(out):
            os.remove(out)
        try:
            r = run(cmd)
            ok = r.returncode == 0 and os.path.exists(out)
            note = r.stderr.decode(errors="replace").strip().splitlines()
        except subprocess.TimeoutExpired:
            ok, note = False, ["timed out"]
        if not ok:
            result[name] = None
            if not quiet:
                print(f"#   {name} failed: {note[-1] if note else ''}")
            continue
        data, channels, seconds = read_wav(out)
        result[name] = (seconds, envelope(data, channels))
        if name == "zkplay" and note:
            result["zkplay-warning"] = note[-1]
        os.remove(out)
    os.remove(base)
    return result


def compare_channels(module, zkplay, tmp, name):
    """Per channel: correlations zkplay-openmpt, zkplay-xmp, openmpt-xmp."""
    try:
        count = solo.channels(module)
    except (OSError, struct.error) as e:
        print(f"#   {name}: no channels ({e})")
        return []
    flagged = []
    for ch in range(count):
        copy = os.path.join(tmp, "solo" + os.path.splitext(module)[1].lower())
        with open(copy, "wb") as f:
            f.write(solo.solo(module, {ch}))
        r = render_all(copy, zkplay, tmp, quiet=True)
        zk, mpt, xm = r.get("zkplay"), r.get("openmpt"), r.get("xmp")
        if not (zk and mpt and xm) or max(zk[1] + [0]) == 0:
            continue
        zm, zx, mx = correlation(zk[1], mpt[1]), correlation(zk[1], xm[1]), correlation(mpt[1], xm[1])
        mark = ""
        if max(zm, zx) < mx - 0.02:
            mark = "  <- the references agree, zkplay differs"
            flagged.append((name, ch, zm, zx, mx))
        print(f"#   channel {ch + 1}: corr openmpt {zm:.4f}, xmp {zx:.4f}, openmpt-xmp {mx:.4f}{mark}",
              flush=True)
    return flagged


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--zkplay", default=os.path.join(here, "..", "..", "build", "rel", "bin", "zkplay"))
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "zk-compare"))
    ap.add_argument("--keep", action="store_true", help="keep the unpacked packages")
    ap.add_argument("--only", default="", help="only modules whose path contains this text")
    ap.add_argument("--channels", action="store_true", help="also compare every channel alone")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    modules = [m for m in fetch(args.work) if args.only in m]
    print(f"# {len(modules)} modules")
    rows = []
    flagged = []
    with tempfile.TemporaryDirectory() as tmp:
        for module in modules:
            name = os.path.relpath(module, os.path.join(args.work, "root"))
            r = render_all(module, args.zkplay, tmp)
            zk, mpt, xm = r.get("zkplay"), r.get("openmpt"), r.get("xmp")
            if zk is None:
                rows.append((name, None, None, None, None, None, None))
                print(f"{name}: zkplay failed to render")
                continue
            refs = {k: v for k, v in (("openmpt", mpt), ("xmp", xm)) if v}
            diff = min((abs(zk[0] - v[0]) / v[0] if v[0] else float("inf")) for v in refs.values()) \
                if refs else float("nan")
            corr = {k: correlation(zk[1], v[1]) for k, v in refs.items()}
            best = max(corr.values()) if corr else float("nan")
            between = correlation(mpt[1], xm[1]) if mpt and xm else float("nan")
            rows.append((name, zk[0], mpt[0] if mpt else None, xm[0] if xm else None, diff, best,
                         between))
            warn = f"  [{r['zkplay-warning']}]" if "zkplay-warning" in r else ""
            print(f"{name}: zkplay {zk[0]:.1f} s, openmpt {mpt[0] if mpt else float('nan'):.1f} s, "
                  f"xmp {xm[0] if xm else float('nan'):.1f} s, diff {diff * 100:.2f} %, "
                  + ", ".join(f"corr {k} {v:.4f}" for k, v in corr.items())
                  + f", openmpt-xmp {between:.4f}" + warn, flush=True)
            if args.channels:
                flagged += compare_channels(module, args.zkplay, tmp, name)
    done = [r for r in rows if r[1] is not None]
    within = [r for r in done if r[4] == r[4] and r[4] <= 0.02]
    corrs = [r[5] for r in done if r[5] == r[5]]
    print(f"\n# rendered by zkplay: {len(done)} of {len(rows)}")
    print(f"# durations within 2 % of a reference: {len(within)} of {len(done)}")
    if corrs:
        print(f"# envelope correlation (better reference): median {statistics.median(corrs):.4f}, "
              f"min {min(corrs):.4f}")
    print("# worst durations:")
    for r in sorted((r for r in done if r[4] == r[4]), key=lambda r: -r[4])[:10]:
        print(f"#   {r[4] * 100:7.2f} %  {r[0]} (zkplay {r[1]:.1f} s)")
    print("# worst correlations (and the references' with each other):")
    for r in sorted((r for r in done if r[5] == r[5]), key=lambda r: r[5])[:10]:
        print(f"#   {r[5]:.4f}  {r[0]} (openmpt-xmp {r[6]:.4f})")
    if args.channels:
        print(f"# channels where the references agree and zkplay differs: {len(flagged)}")
        for name, ch, zm, zx, mx in flagged:
            print(f"#   {name} channel {ch + 1}: {max(zm, zx):.4f} against {mx:.4f}")
    if not args.keep:
        shutil.rmtree(os.path.join(args.work, "root"), ignore_errors=True)


if __name__ == "__main__":
    main()
