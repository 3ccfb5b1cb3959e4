#!/usr/bin/env python3
"""Exports a set of projects with tyx and the same compositions with an
ffmpeg filter graph and with melt (one render thread and four), and prints
wall and CPU times with tyx's ratios to each peer and to the encode alone.

Runs are interleaved (every program of a project back to back, projects in
turn, the order of programs rotated between runs) and the medians reported,
so that a busy machine hits every program alike."""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ENCODE = ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"]
# tyx's exports put a key frame every 60 frames (its encoder's default); the
# peers' outputs and the encode alone do the same, so that x264 runs with the
# very options of tyx's file. The source media keep ENCODE as it is.
KEYINT = 60
PEER_ENCODE = ENCODE + ["-g", str(KEYINT)]


def run_timed(args, log, env=None, timeout=None):
    """Runs a program; returns (wall seconds, CPU seconds of it and its children)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    with open(log, "wb") as out:
        proc = subprocess.run(args, stdout=out, stderr=subprocess.STDOUT, env=env, timeout=timeout)
    wall = time.monotonic() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        with open(log, "rb") as f:
            tail = f.read()[-800:].decode(errors="replace")
        raise RuntimeError("%s failed (%d):\n%s" % (os.path.basename(args[0]), proc.returncode, tail))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def ffmpeg_make(args):
    subprocess.run(["ffmpeg", "-v", "error", "-y"] + args, check=True)


class Media:
    """Source files shared by the projects, made once per size and rate."""

    def __init__(self, work):
        self.work = work
        self.made = {}

    def clip(self, i, w, h, fps, seconds):
        patterns = ["testsrc2", "smptehdbars", "rgbtestsrc", "testsrc", "yuvtestsrc", "smptebars"]
        path = os.path.join(self.work, "clip%d_%dx%d_%d_%d.mp4" % (i, w, h, fps, seconds))
        if path not in self.made:
            ffmpeg_make(["-f", "lavfi", "-i", "%s=s=%dx%d:r=%d:d=%d" % (patterns[i % len(patterns)], w, h, fps, seconds),
                         "-f", "lavfi", "-i", "sine=f=%d:r=44100:d=%d" % (200 + 100 * i, seconds)]
                        + ENCODE + ["-c:a", "aac", "-shortest", path])
            self.made[path] = True
        return path

    def still(self, name, w, h, colour, border):
        path = os.path.join(self.work, name)
        if path not in self.made:
            ffmpeg_make(["-f", "lavfi", "-i", "color=c=%s:s=%dx%d" % (colour, w, h), "-vf",
                         "drawbox=x=%d:y=%d:w=%d:h=%d:color=white:t=%d" % (border, border, w - 2 * border,
                                                                           h - 2 * border, max(2, border // 2)),
                         "-frames:v", "1", path])
            self.made[path] = True
        return path

    def music(self, seconds):
        path = os.path.join(self.work, "music_%d.m4a" % seconds)
        if path not in self.made:
            ffmpeg_make(["-f", "lavfi", "-i", "sine=f=440:r=44100:d=%d" % seconds, "-c:a", "aac", path])
            self.made[path] = True
        return path


def header(w, h, fps, bitrate, out):
    return {"templatetype": 0, "version": "2.0.1", "outputWidth": w, "outputHeight": h,
            "outputBitrate": bitrate, "outputFPS": fps, "outputABitrate": 128, "outputASamplerate": 44100,
            "width_surfaceView": w, "height_surfaceView": h, "videoWidth": w, "videoHight": h,
            "outputPath": out}


def main_clip(path, seconds, fade_ms=0, adjust=None):
    c = {"type": 0, "path": path, "begin_time": 0, "end_time": seconds * 1000, "clipWidth": 1, "clipHeight": 1,
         "transform_clip_center_x": 0.5, "transform_clip_center_y": 0.5}
    if fade_ms:
        c["cutToType"] = 12
        c["cutToTime"] = fade_ms
    if adjust:
        c["frame_adjust1"] = json.dumps(adjust)
        # tyx shows a clip's colour adjustment over the clip's last "fadeOutTime"
        # milliseconds: the whole clip here, as the peers' eq filter does. The same
        # key fades the clip's sound out (in 40 ms steps) in tyx alone; the work of
        # that gain is nothing beside the pictures'.
        c["fadeOutTime"] = seconds * 1000
    return c


class Project:
    """One composition: the tyx project, the ffmpeg command and the melt command."""

    def __init__(self, name, w, h, fps, seconds, bitrate):
        self.name, self.w, self.h, self.fps, self.seconds, self.bitrate = name, w, h, fps, seconds, bitrate
        self.tyx = None
        self.ffmpeg = None
        self.melt = None  # argument list without the consumer
        self.videos = []  # the video files the composition decodes

    def profile(self):
        return {(1280, 720, 25): "atsc_720p_25", (1920, 1080, 30): "atsc_1080p_30"}[(self.w, self.h, self.fps)]

    def kbps(self):
        return "%dk" % (self.bitrate // 1000)


def chain_project(media, work, name, w, h, fps, clips, clip_s, fade_s, pip, music, caption, adjust):
    """Main clips with cross-fades (or cuts), an optional picture-in-picture, music and caption."""
    total = clips * clip_s - (clips - 1) * fade_s
    p = Project(name, w, h, fps, total, 4000000 if h <= 720 else 8000000)
    paths = [media.clip(i, w, h, fps, clip_s) for i in range(clips)]
    p.videos = list(paths)
    # A project's CONTRAST and SATURATION step by a tenth of the factor: 2 is
    # a contrast of 1.2 (eq's contrast=1.2), -3 a saturation of 0.7.
    colour = [{"CONTRAST": 2, "SATURATION": -3}, {"CONTRAST": -1, "SATURATION": 4}]
    factor = lambda value: 1 + value / 10.0
    project = header(w, h, fps, p.bitrate, os.path.join(work, name + "-tyx.mp4"))
    project["playlist"] = [main_clip(path, clip_s, fade_s * 1000 if i and fade_s else 0,
                                     colour[i % 2] if adjust else None) for i, path in enumerate(paths)]
    stickers, audio = [], []
    inputs, vgraph, agraph = [], [], []
    for path in paths:
        inputs += ["-i", path]
    # Video: the main chain.
    last = "[0:v]"
    if adjust:
        for i in range(clips):
            c = colour[i % 2]
            vgraph.append("[%d:v]eq=contrast=%.2f:saturation=%.2f[e%d]" % (i, factor(c["CONTRAST"]),
                                                                            factor(c["SATURATION"]), i))
    src = (lambda i: "[e%d]" % i) if adjust else (lambda i: "[%d:v]" % i)
    if fade_s:
        last = src(0)
        for i in range(1, clips):
            vgraph.append("%s%sxfade=transition=fade:duration=%d:offset=%d[x%d]" % (
                last, src(i), fade_s, i * (clip_s - fade_s), i))
            last = "[x%d]" % i
        alast = "[0:a]"
        for i in range(1, clips):
            agraph.append("%s[%d:a]acrossfade=d=%d[ax%d]" % (alast, i, fade_s, i))
            alast = "[ax%d]" % i
    else:
        vgraph.append("".join("%s[%d:a]" % (src(i), i) for i in range(clips)) +
                      "concat=n=%d:v=1:a=1[cv][ca]" % clips)
        last, alast = "[cv]", "[ca]"
    n = clips
    melt = []
    mix = int(fade_s * fps)
    for i, path in enumerate(paths):
        melt += [path, "in=0", "out=%d" % (clip_s * fps - 1)]
        if adjust:
            c = colour[i % 2]
            melt += ["-attach", "avfilter.eq", "av.contrast=%.2f" % factor(c["CONTRAST"]),
                     "av.saturation=%.2f" % factor(c["SATURATION"])]
        if i and fade_s:
            melt += ["-mix", str(mix), "-mixer", "luma", "-mixer", "mix:-1"]
    track = 0
    if pip:
        inset = media.clip(5, w, h, fps, 20)
        start, end = 5, 25
        stickers.append({"type": "com.media.editor.video.data.PIPVideoSticker", "sourceType": 0, "path": inset,
                         "startTime": start * 1000, "endTime": end * 1000, "duration": 20000,
                         "clipWidth": 0.3, "clipHeight": 0.3, "transform_clip_center_x": 0.8,
                         "transform_clip_center_y": 0.2, "layerIntensity": 100, "Volume": 0})
        iw, ih = int(w * 0.3) // 2 * 2, int(h * 0.3) // 2 * 2
        x, y = int(w * 0.8 - iw / 2), int(h * 0.2 - ih / 2)
        inputs += ["-i", inset]
        p.videos.append(inset)
        vgraph.append("[%d:v]scale=%d:%d,setpts=PTS+%d/TB[pip]" % (n, iw, ih, start))
        vgraph.append("%s[pip]overlay=x=%d:y=%d:eof_action=pass:enable='between(t,%d,%d)'[vp]" % (
            last, x, y, start, end))
        last = "[vp]"
        n += 1
        track += 1
        melt += ["-track", "-blank", str(start * fps - 1), inset, "in=0", "out=%d" % ((end - start) * fps - 1),
                 "-transition", "affine", "a_track=0", "b_track=%d" % track, "in=%d" % (start * fps),
                 "out=%d" % (end * fps - 1), "rect=%d %d %d %d 1" % (x, y, iw, ih)]
    if caption:
        png = media.still("caption_%d.png" % w, 600 if w <= 1280 else 900, 80 if w <= 1280 else 120, "navy", 8)
        cw, ch = (600, 80) if w <= 1280 else (900, 120)
        start, end = 2, 8
        stickers.append({"type": "com.media.editor.video.data.SubtitleSticker", "local_path": png,
                         "startTime": start * 1000, "endTime": end * 1000, "pngWidth": cw, "pngHeight": ch,
                         "translateX": 0, "translateY": int(h * 0.3), "text": "caption"})
        inputs += ["-loop", "1", "-framerate", str(fps), "-i", png]
        vgraph.append("%s[%d:v]overlay=x=(W-w)/2:y=H*0.8-h/2:shortest=1:enable='between(t,%d,%d)'[vc]" % (
            last, n, start, end))
        last = "[vc]"
        n += 1
        track += 1
        melt += ["-track", "-blank", str(start * fps - 1), png, "out=%d" % ((end - start) * fps - 1),
                 "-transition", "affine", "a_track=0", "b_track=%d" % track, "in=%d" % (start * fps),
                 "out=%d" % (end * fps - 1),
                 "rect=%d %d %d %d 1" % ((w - cw) // 2, int(h * 0.8 - ch / 2), cw, ch)]
    if music:
        song = media.music(total + 2)
        audio.append({"type": 0, "filePath": song, "startTime": 0, "endTime": total * 1000,
                      "duration": (total + 2) * 1000, "volume": 60, "fadeInTime": 25, "fadeOutTime": 25})
        inputs += ["-i", song]
        agraph.append("[%d:a]volume=0.6[m]" % n)
        agraph.append("%s[m]amix=inputs=2:duration=first:normalize=0[am]" % alast)
        alast = "[am]"
        n += 1
        track += 1
        melt += ["-track", song, "in=0", "out=%d" % (total * fps - 1), "-attach", "volume", "gain=0.6",
                 "-transition", "mix", "a_track=0", "b_track=%d" % track, "sum=1", "always_active=1"]
    if stickers:
        project["stickerlist"] = stickers
    if audio:
        project["audioList"] = audio
    p.tyx = project
    graph = ";".join(vgraph + agraph)
    if last == "[0:v]":
        graph = graph or "[0:v]null[v0]"
    p.ffmpeg = (inputs + ["-filter_complex", graph, "-map", last, "-map", alast] + PEER_ENCODE +
                ["-b:v", p.kbps(), "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-t", str(total)])
    p.melt = melt
    return p


def sticker_project(media, work, count):
    """Still stickers over a 2 s 720p clip: the cost of a layer."""
    w, h, fps, seconds = 1280, 720, 25, 2
    p = Project("stickers%d" % count, w, h, fps, seconds, 4000000)
    clip = media.clip(0, w, h, fps, seconds)
    p.videos = [clip]
    png = media.still("sticker.png", 64, 64, "orange", 4)
    project = header(w, h, fps, p.bitrate, os.path.join(work, p.name + "-tyx.mp4"))
    project["playlist"] = [main_clip(clip, seconds)]
    cols = 20
    stickers, graph = [], ["[1:v]split=%d%s" % (count, "".join("[s%d]" % i for i in range(count)))]
    last = "[0:v]"
    for i in range(count):
        cx = (i % cols + 0.5) / cols
        cy = ((i // cols) % 15 + 0.5) / 15
        stickers.append({"type": "com.media.editor.video.data.PIPVideoSticker", "sourceType": 1, "path": png,
                         "startTime": 0, "endTime": seconds * 1000, "duration": 40, "clipWidth": 0.05,
                         "clipHeight": 0.05 * w / h, "transform_clip_center_x": cx, "transform_clip_center_y": cy,
                         "layerIntensity": 100})
        graph.append("%s[s%d]overlay=x=%d:y=%d[o%d]" % (last, i, int(cx * w - 32), int(cy * h - 32), i))
        last = "[o%d]" % i
    project["stickerlist"] = stickers
    p.tyx = project
    p.ffmpeg = (["-i", clip, "-loop", "1", "-framerate", str(fps), "-i", png, "-filter_complex", ";".join(graph),
                 "-map", last, "-map", "0:a"] + PEER_ENCODE +
                ["-b:v", p.kbps(), "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-t", str(seconds)])
    return p


def build_projects(media, work, names):
    every = {
        "small720": lambda: chain_project(media, work, "small720", 1280, 720, 25, 3, 4, 1, False, False, True, False),
        "medium720": lambda: chain_project(media, work, "medium720", 1280, 720, 25, 6, 6, 1, True, True, True, False),
        "medium1080": lambda: chain_project(media, work, "medium1080", 1920, 1080, 30, 6, 6, 1, True, True, True,
                                            False),
        "colour1080": lambda: chain_project(media, work, "colour1080", 1920, 1080, 30, 6, 5, 0, False, False, False,
                                            True),
        "stickers300": lambda: sticker_project(media, work, 300),
    }
    unknown = [n for n in names if n not in every]
    if unknown:
        sys.exit("unknown project(s): %s (known: %s)" % (", ".join(unknown), ", ".join(every)))
    return [every[n]() for n in names]


def frames(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path],
                         capture_output=True, text=True)
    return out.stdout.strip() or "?"


def same_pictures(a, b):
    """'identical' when the decoded video frames of two files match byte for byte, else the PSNR."""
    def md5s(path):
        out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"],
                             capture_output=True, text=True, check=True).stdout
        return [line.rsplit(",", 1)[-1].strip() for line in out.splitlines() if line and not line.startswith("#")]
    if md5s(a) == md5s(b):
        return "identical"
    out = subprocess.run(["ffmpeg", "-v", "info", "-i", a, "-i", b, "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    found = [w for line in out.splitlines() if "PSNR" in line for w in line.split() if w.startswith("average:")]
    return "PSNR " + (found[-1].split(":", 1)[1] + " dB" if found else "?")


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("build", nargs="?", default=os.path.join(root, "build"))
    ap.add_argument("--runs", type=int, default=int(os.environ.get("TYX_BENCH_RUNS", "1")))
    ap.add_argument("--projects", default=os.environ.get("TYX_BENCH_PROJECTS",
                                                         "small720,medium720,medium1080,colour1080,stickers300"))
    ap.add_argument("--no-melt", action="store_true", help="leave melt out")
    ap.add_argument("--keep", action="store_true", help="keep the work folder and print it")
    ap.add_argument("--base", help="a second build (e.g. of the commit before a change) run in the same "
                                   "interleaved runs: its times, tyx's ratio to it and whether the pictures match")
    a = ap.parse_args()
    tyx = os.path.join(a.build, "bin", "tyx")
    if not os.access(tyx, os.X_OK):
        sys.exit("build the target tyx first (%s)" % tyx)
    base = os.path.join(a.base, "bin", "tyx") if a.base else None
    if base and not os.access(base, os.X_OK):
        sys.exit("build the target tyx of the base first (%s)" % base)
    melt = None if a.no_melt else shutil.which("melt")
    if not a.no_melt and not melt:
        print("melt not found (tools/setup-deps installs it); its columns are left out")
    env = dict(os.environ, GALLIUM_DRIVER="llvmpipe")
    work = tempfile.mkdtemp(prefix="tyx-bench-")
    try:
        media = Media(work)
        projects = build_projects(media, work, [n for n in a.projects.split(",") if n])
        for p in projects:
            with open(os.path.join(work, p.name + ".json"), "w") as f:
                json.dump(p.tyx, f, indent=1)
        times = {}  # (project, program) -> list of (wall, cpu)

        def programs(p):
            out = os.path.join(work, p.name)
            progs = [("tyx", lambda: run_timed([tyx, "-json", out + ".json", "-cache", os.path.join(work, "cache"),
                                                "-log", "4"], out + "-tyx.log", env)),
                     ("ffmpeg", lambda: run_timed(["ffmpeg", "-v", "error", "-y"] + p.ffmpeg + [out + "-ffmpeg.mp4"],
                                                  out + "-ffmpeg.log"))]
            if base:
                progs.append(("base", lambda: run_timed(
                    [base, "-json", out + ".json", "-output", out + "-base.mp4", "-cache",
                     os.path.join(work, "cache-base"), "-log", "4"], out + "-base.log", env)))
            if melt and p.melt:
                for threads in (1, 4):
                    progs.append(("melt%d" % threads, lambda t=threads: run_timed(
                        [melt, "-silent", "-profile", p.profile()] + p.melt +
                        ["-consumer", "avformat:%s-melt%d.mp4" % (out, t), "vcodec=libx264", "preset=veryfast",
                         "vb=" + p.kbps(), "g=%d" % KEYINT, "pix_fmt=yuv420p", "acodec=aac", "ab=128k", "ar=44100",
                         "real_time=-%d" % t, "terminate_on_pause=1"], "%s-melt%d.log" % (out, t))))
            return progs

        for run in range(a.runs):
            if a.runs > 1:
                print("run %d of %d (load %s)" % (run + 1, a.runs, open("/proc/loadavg").read().split()[0]),
                      flush=True)
            for p in projects:
                progs = programs(p)
                shift = run % len(progs)
                for name, go in progs[shift:] + progs[:shift]:
                    times.setdefault((p.name, name), []).append(go())
                # The encode alone: libx264 with the same settings on tyx's frames, decoded
                # once beforehand so that decoding is not timed with it.
                out = os.path.join(work, p.name)
                raw = out + "-tyx.yuv"
                if not os.path.exists(raw):
                    ffmpeg_make(["-i", out + "-tyx.mp4", "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "yuv420p", raw])
                alone = ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                         "%dx%d" % (p.w, p.h), "-r", str(p.fps), "-i", raw]
                encode = ["-map", "0:v"] + PEER_ENCODE + ["-b:v", p.kbps(), "-f", "null", "-"]
                times.setdefault((p.name, "encode"), []).append(run_timed(alone + encode, out + "-encode.log"))
                # The same encode with every video file of the project decoded beside
                # it in the same process, and nothing else: what any exporter that
                # decodes its sources pays at least on this machine.
                decoded = []
                for i, path in enumerate(p.videos):
                    alone += ["-i", path]
                    decoded += ["-map", "%d:v" % (i + 1), "-f", "null", "-"]
                times.setdefault((p.name, "decoding"), []).append(run_timed(
                    alone + encode + decoded, out + "-decoding.log"))

        def med(p, prog, k):
            vals = times.get((p, prog))
            return statistics.median(v[k] for v in vals) if vals else None

        print("\nmedians of %d run(s); wall s / CPU s; ratios are tyx over the peer" % a.runs)
        print("%-12s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s | %s" % (
            "project", "tyx", "tyxCPU", "ffmpeg", "ffCPU", "melt1", "melt4", "encode", "/ff", "/ffCPU", "/melt",
            "/encode"))
        for p in projects:
            t, tc = med(p.name, "tyx", 0), med(p.name, "tyx", 1)
            f, fc = med(p.name, "ffmpeg", 0), med(p.name, "ffmpeg", 1)
            m1, m4 = med(p.name, "melt1", 0), med(p.name, "melt4", 0)
            e = med(p.name, "encode", 0)
            best_melt = min(x for x in (m1, m4) if x is not None) if (m1 or m4) else None
            fmt = lambda x: "%7.2f" % x if x is not None else "%7s" % "-"
            print("%-12s %s %s %s %s %s %s %s %s %s %s | %s" % (
                p.name, fmt(t), fmt(tc), fmt(f), fmt(fc), fmt(m1), fmt(m4), fmt(e), fmt(t / f), fmt(tc / fc),
                fmt(t / best_melt if best_melt else None), fmt(t / e)))
            if p.name.startswith("stickers"):
                print("%-12s %.2f ms per still layer per frame (tyx %s frames)" % (
                    "", 1000.0 * t / (len(p.tyx["stickerlist"]) * p.seconds * p.fps),
                    frames(os.path.join(work, p.name + "-tyx.mp4"))))
        print("\nthe floor: the encode alone with the project's video files decoded beside it and nothing "
              "else,\nover the encode alone and over ffmpeg (the least ratios of a program that decodes its sources)")
        print("%-12s %7s %7s %7s %7s %7s" % ("project", "wall", "CPU", "/encode", "/ff", "/ffCPU"))
        for p in projects:
            d, dc = med(p.name, "decoding", 0), med(p.name, "decoding", 1)
            print("%-12s %7.2f %7.2f %7.2f %7.2f %7.2f" % (
                p.name, d, dc, d / med(p.name, "encode", 0), d / med(p.name, "ffmpeg", 0),
                dc / med(p.name, "ffmpeg", 1)))
        if base:
            print("\nagainst the base build (%s): wall s / CPU s, ratios are tyx over the base" % a.base)
            for p in projects:
                b, bc = med(p.name, "base", 0), med(p.name, "base", 1)
                t, tc = med(p.name, "tyx", 0), med(p.name, "tyx", 1)
                print("%-12s base %7.2f %7.2f  tyx %7.2f %7.2f  /base %5.2f %5.2f  pictures: %s" % (
                    p.name, b, bc, t, tc, t / b, tc / bc,
                    same_pictures(os.path.join(work, p.name + "-tyx.mp4"), os.path.join(work, p.name + "-base.mp4"))))
        print("goals: /ff <= 0.80, /ffCPU <= 1.00, /melt <= 0.80 (the faster melt), /encode <= 1.30; "
              "stickers300 under 20 s")
        if a.keep:
            print("work folder: " + work)
    finally:
        # The decoded frames are large and of no use afterwards.
        for name in os.listdir(work) if os.path.isdir(work) else []:
            if name.endswith("-tyx.yuv"):
                os.remove(os.path.join(work, name))
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
