#!/usr/bin/python3
"""The thumbnailer as the desktops run it, judged by tools we did not write.

After `tapercut -register` into a temporary data home, the entry it wrote
(read with configparser) is run the way KDE runs it (directly, a minimal
environment, the input read-only) and the way GNOME does (bubblewrap with
gnome-desktop's binds, the thumbnailer installed by `cmake --install` into a
staging prefix bound at /usr/local). PIL opens what comes out; gdk-pixbuf's own
thumbnailer, on the preview olefile extracts, gives the reference picture. gio
names our types and icons; `-unregister`, twice, takes them away. Damaged files
fail under a 512 MiB address-space limit and leave no output.

    desktop_thumbnails.py THUMBNAILER TAPERCUT BUILD_DIR DATA_DIR ARTIFACT_DIR
"""
import configparser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse


def skip_for_missing(what, package):
    """Ends as a skip (CTest's SKIP_RETURN_CODE) naming what to install, in the
    form ./build.sh test lists: the line in a file of its own in the records
    folder, as the test programs write theirs (testing/tpTestRun.h)."""
    line = "tp-skipped: DesktopThumbnails: oracle missing: %s (install %s)\n" % (what, package)
    sys.stdout.write(line)
    records = os.environ.get("TP_SKIP_RECORDS")
    if records:
        fd, _ = tempfile.mkstemp(prefix="desktop_thumbnails-", dir=records)
        with os.fdopen(fd, "w") as f:
            f.write(line)
    sys.exit(int(os.environ.get("TP_TEST_SKIP_CODE") or 77))


# What is used, imported by name: a package folder left empty imports as an
# empty namespace, and only a name taken from it says that it is missing.
try:
    from olefile import OleFileIO
    from PIL import Image, ImageChops, ImageStat
except ImportError as e:
    skip_for_missing("Debian python3 module '%s'" % e.name, {"PIL": "python3-pil"}.get(e.name, "python3-%s" % e.name))
for tool, package in (("gsf", "libgsf-bin"), ("gio", "libglib2.0-bin"), ("prlimit", "util-linux")):
    if not shutil.which(tool):
        skip_for_missing("the program '%s'" % tool, package)

THUMBNAILER, TAPERCUT, BUILD, DATA, ARTIFACTS = sys.argv[1:6]
SIGNATURE = bytes.fromhex("7d82aea49169f743a37509ddf91359e7")
OUR_TYPES = {
    ".ktp": "application/x-tapercut-pro-document",
    ".ktp3d": "application/x-tapercut-pro-3d-document",
    ".3dclip": "application/x-tapercut-pro-component",
    ".q3m": "application/x-tapercut-pro-3d-model",
}
faults = []


def check(ok, what):
    if not ok:
        faults.append(what)
        print("FAULT:", what)


def smooth_picture(w, h, alpha=True):
    im = Image.new("RGBA", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            a = 255 if not alpha or x > w // 5 else 0
            px[x, y] = (x * 255 // w, y * 255 // h, 128, a)
    return im


def compound(path, streams, work):
    """A compound file written by libgsf's own tool: folders become storages."""
    src = tempfile.mkdtemp(dir=work)
    tops = set()
    for name, data in streams.items():
        os.makedirs(os.path.join(src, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
        tops.add(name.split("/")[0])
    subprocess.run(["gsf", "createole", os.path.abspath(path)] + sorted(tops), cwd=src, check=True,
                   capture_output=True)


def tagged(path, records):
    data = struct.pack("<HHHI", 2, 0, 1, 26) + SIGNATURE
    for sub, image in records:
        data += struct.pack("<HHHII", 6, sub, 1, 14 + len(image), len(image)) + image
    with open(path, "wb") as f:
        f.write(data)


def encoded(im, fmt):
    path = tempfile.mktemp(suffix="." + fmt.lower())
    (im if fmt == "PNG" else im.convert("RGB")).save(path, fmt)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


def run(args, env=None, limit_as=False):
    if limit_as:
        args = ["prlimit", "--as=536870912", "--"] + args
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=60)


def expand(exec_line, size, uri, output):
    """The entry's Exec with the thumbnailer spec's fields, as both desktops expand it."""
    import shlex
    out = []
    for word in shlex.split(exec_line):
        out.append(word.replace("%s", str(size)).replace("%u", uri).replace("%o", output).replace("%i", uri))
    return out


def main():
    # Everything the checks and the programs they start make goes into one
    # folder, removed also when a check throws: the program's Qt, finding no
    # XDG_RUNTIME_DIR (as under CTest), would make one in the caller's TMPDIR.
    work = tempfile.mkdtemp(prefix="tp-desktop-thumbs-")
    tempfile.tempdir = work
    try:
        return checks(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def checks(work):
    home = os.path.join(work, "data-home")
    os.makedirs(home)
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(ARTIFACTS, exist_ok=True)
    # The program's profile too, so that registering writes nothing of the user's.
    env = dict(os.environ, XDG_DATA_HOME=home, XDG_CONFIG_HOME=os.path.join(work, "config-home"),
               XDG_RUNTIME_DIR=runtime, TMPDIR=work, QT_QPA_PLATFORM="offscreen", TP_DATA_DIR=DATA)

    # Fixtures: a job with both previews, a 3D file with only the GIF, a component
    # whose thumbnail is the second tag-6 record, a model named in capitals.
    picture = smooth_picture(640, 400)
    png, gif = encoded(picture, "PNG"), encoded(picture, "GIF")
    names = {}
    names["job"] = os.path.join(work, "my job%20é.ktp")
    compound(names["job"], {"PreviewData/Preview3D_PNG": png, "PreviewData/Preview2D_GIF": gif, "VersionData/Version": b"1"}, work)
    names["3d"] = os.path.join(work, "relief.ktp3d")
    compound(names["3d"], {"PreviewData/Preview2D_GIF": gif}, work)
    names["clip"] = os.path.join(work, "rose.3dclip")
    tagged(names["clip"], [(0, gif), (1, png)])
    names["model"] = os.path.join(work, "MODEL.Q3M")
    compound(names["model"], {"PreviewData/Preview3D_PNG": png}, work)
    bad = {}
    bad["no preview"] = os.path.join(work, "empty.ktp")
    compound(bad["no preview"], {"VersionData/Version": b"1"}, work)
    bad["truncated"] = os.path.join(work, "cut.3dclip")
    tagged(bad["truncated"], [(1, png)])
    with open(bad["truncated"], "r+b") as f:
        f.truncate(os.path.getsize(bad["truncated"]) - 100)
    bad["huge claim"] = os.path.join(work, "claim.3dclip")
    with open(bad["huge claim"], "wb") as f:
        f.write(struct.pack("<HHHI", 2, 0, 1, 26) + SIGNATURE + struct.pack("<HHHII", 6, 1, 1, 0xFFFFFFF0, 0xFFFFFFE0))
    bad["wrong kind"] = os.path.join(work, "other.3dclip")
    with open(bad["wrong kind"], "wb") as f:
        f.write(struct.pack("<HHHI", 2, 0, 1, 26) + bytes(16) + struct.pack("<HHHII", 6, 1, 1, 14 + len(png), len(png)) + png)
    for p in list(names.values()) + list(bad.values()):
        os.chmod(p, 0o444)

    # Registration, as a person does it once after installing.
    r = run([TAPERCUT, "-register"], env)
    check(r.returncode == 0, "tapercut -register exits 0: %s" % r.stderr)
    entry_path = os.path.join(home, "thumbnailers", "tapercut.thumbnailer")
    entry = configparser.ConfigParser(interpolation=None)
    check(entry.read(entry_path) == [entry_path], "the thumbnailer entry is written")
    section = entry["Thumbnailer Entry"]
    mime = [t for t in section["MimeType"].split(";") if t]
    check(set(OUR_TYPES.values()) <= set(mime), "the entry lists our four types: %s" % mime)
    check(os.access(section["TryExec"], os.X_OK), "TryExec names the thumbnailer")

    # gio (GLib's shared-mime-info reader) names our types and icons.
    for path in list(names.values()):
        r = run(["gio", "info", "-a", "standard::content-type,standard::icon", path], env)
        ext = os.path.splitext(path)[1].lower()
        want = OUR_TYPES[ext]
        check("standard::content-type: " + want in r.stdout, "gio gives %s for %s: %s" % (want, path, r.stdout))
        check(want.replace("/", "-") in r.stdout, "gio names the icon of %s" % want)

    # KDE's way: the entry's command, straight, with a minimal environment.
    for key, path in names.items():
        for size in (128, 256, 512):
            out = os.path.join(work, "kde-%s-%d.png" % (key, size))
            uri = "file://" + urllib.parse.quote(path)
            r = run(expand(section["Exec"], size, uri, out), env={"PATH": "/usr/bin:/bin"})
            check(r.returncode == 0 and r.stderr == "", "KDE-style run of %s at %d: %s" % (key, size, r.stderr))
            im = Image.open(out)
            check(im.format == "PNG" and im.mode == "RGBA", "an RGBA PNG for %s" % key)
            check(im.size == (size, round(size * 400 / 640)), "%s at %d is %s" % (key, size, im.size))
            if size == 256:
                shutil.copy(out, os.path.join(ARTIFACTS, "thumbnail-kde-%s.png" % key))

    # gdk-pixbuf's thumbnailer on the preview itself gives the same picture.
    ole = OleFileIO(names["job"])
    preview = os.path.join(work, "preview.png")
    with open(preview, "wb") as f:
        f.write(ole.openstream("PreviewData/Preview3D_PNG").read())
    ole.close()
    opaque_src = os.path.join(work, "opaque.png")
    smooth_picture(640, 400, alpha=False).save(opaque_src)
    opaque_job = os.path.join(work, "opaque.ktp")
    with open(opaque_src, "rb") as f:
        compound(opaque_job, {"PreviewData/Preview3D_PNG": f.read()}, work)
    ours, theirs = os.path.join(work, "ours.png"), os.path.join(work, "theirs.png")
    r1 = run([THUMBNAILER, "-s", "256", opaque_job, ours])
    r2 = run(["gdk-pixbuf-thumbnailer", "-s", "256", opaque_src, theirs])
    if r2.returncode == 0:
        a, b = Image.open(ours).convert("RGBA"), Image.open(theirs).convert("RGBA")
        check(a.size == b.size, "gdk-pixbuf's size %s, ours %s" % (b.size, a.size))
        if a.size == b.size:
            diff = ImageStat.Stat(ImageChops.difference(a, b)).mean
            check(max(diff) < 3, "mean difference to gdk-pixbuf below 3 of 255: %s" % diff)
    else:
        print("gdk-pixbuf-thumbnailer did not run (%s): comparison skipped" % r2.stderr.strip())
    check(r1.returncode == 0, "thumbnail of the opaque job")

    # Transparency: kept by default, white with --opaque.
    t1, t2 = os.path.join(work, "t1.png"), os.path.join(work, "t2.png")
    run([THUMBNAILER, "-s", "128", names["job"], t1])
    run([THUMBNAILER, "-s", "128", "--opaque", names["job"], t2])
    check(Image.open(t1).getpixel((2, 40))[3] == 0, "transparent pixels stay transparent")
    check(Image.open(t2).getpixel((2, 40)) == (255, 255, 255, 255), "--opaque gives white")

    # GNOME's way: installed under a prefix bound at /usr/local inside bubblewrap.
    if shutil.which("bwrap") and run(["bwrap", "--ro-bind", "/", "/", "true"]).returncode == 0:
        stage = os.path.join(work, "stage")
        r = run(["cmake", "--install", BUILD, "--prefix", stage])
        check(r.returncode == 0, "cmake --install: %s" % r.stderr)
        installed = configparser.ConfigParser(interpolation=None)
        installed.read(os.path.join(stage, "share", "thumbnailers", "tapercut.thumbnailer"))
        gexec = installed["Thumbnailer Entry"]["Exec"]
        for key, path in names.items():
            outdir = tempfile.mkdtemp(dir=work)
            ext = os.path.splitext(path)[1]
            inside = "/tmp/gnome-desktop-file-to-thumbnail" + ext
            cmd = ["bwrap", "--ro-bind", "/usr", "/usr", "--ro-bind", "/etc/ld.so.cache", "/etc/ld.so.cache",
                   "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64", "--symlink", "usr/bin", "/bin",
                   "--symlink", "usr/sbin", "/sbin", "--proc", "/proc", "--dev", "/dev", "--chdir", "/",
                   "--setenv", "GIO_USE_VFS", "local", "--unshare-all", "--die-with-parent",
                   "--ro-bind", stage, "/usr/local", "--bind", outdir, "/tmp", "--ro-bind", path, inside]
            cmd += expand(gexec, 256, "file://" + inside, "/tmp/gnome-desktop-thumbnailer.png")
            r = run(cmd)
            out = os.path.join(outdir, "gnome-desktop-thumbnailer.png")
            check(r.returncode == 0 and os.path.exists(out), "GNOME-style run of %s: %s" % (key, r.stderr))
            if os.path.exists(out):
                im = Image.open(out)
                check(im.mode == "RGBA" and im.size == (256, 160), "GNOME-style %s is %s %s" % (key, im.mode, im.size))
                shutil.copy(out, os.path.join(ARTIFACTS, "thumbnail-gnome-%s.png" % key))
    else:
        print("bubblewrap cannot run here: the GNOME-style run is skipped")

    # Damaged files fail within 512 MiB of address space and leave nothing.
    for what, path in bad.items():
        out = os.path.join(work, "bad.png")
        r = run([THUMBNAILER, "-s", "256", path, out], limit_as=True)
        check(r.returncode != 0 and not os.path.exists(out), "%s is refused without output" % what)
        check(len(r.stderr.strip().splitlines()) == 1, "%s gives one line on stderr: %r" % (what, r.stderr))

    # Unregistering removes what registering wrote, and succeeds again.
    for attempt in (1, 2):
        r = run([TAPERCUT, "-unregister"], env)
        check(r.returncode == 0, "tapercut -unregister (%d) exits 0: %s" % (attempt, r.stderr))
    check(not os.path.exists(entry_path), "the thumbnailer entry is gone")
    left = [os.path.relpath(os.path.join(d, f), home) for d, _, fs in os.walk(home) for f in fs
            if "tapercut" in f and not os.path.relpath(d, home).startswith("Corvane")]
    check(left == [], "nothing of ours is left: %s" % left)
    r = run(["gio", "info", "-a", "standard::content-type", names["clip"]], env)
    check(OUR_TYPES[".3dclip"] not in r.stdout, "gio no longer knows our types")

    print("%d faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
