# What a file manager does to show a thumbnail, with the machine's own data:
# the file's type from the file-type database, the thumbnailer entry that
# names that type, its Exec line with %s %u %o filled in; then the PNG it
# wrote, read back through gdk-pixbuf. Prints the type, the entry and the
# thumbnail's size; exits non-zero when a step fails.
#
#   /usr/bin/python3 desktop_thumbnail.py PICTURE OUTPUT.png SIZE
import glob
import shlex
import subprocess
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

picture, output, size = sys.argv[1], sys.argv[2], sys.argv[3]
picture_file = Gio.File.new_for_path(picture)
content_type = picture_file.query_info("standard::content-type", Gio.FileQueryInfoFlags.NONE, None).get_content_type()
print("type:", content_type)

entry = None
for path in sorted(glob.glob("/usr/share/thumbnailers/*.thumbnailer") + glob.glob("/usr/local/share/thumbnailers/*.thumbnailer")):
    keys = GLib.KeyFile()
    keys.load_from_file(path, GLib.KeyFileFlags.NONE)
    if content_type in keys.get_string_list("Thumbnailer Entry", "MimeType"):
        entry = path, keys.get_string("Thumbnailer Entry", "Exec")
        break
if entry is None:
    sys.exit("no thumbnailer entry names " + content_type)
print("entry:", entry[0])

fill = {"%s": size, "%u": picture_file.get_uri(), "%o": output, "%i": picture}
command = [fill.get(word, word) for word in shlex.split(entry[1])]
subprocess.run(command, check=True)
thumbnail = GdkPixbuf.Pixbuf.new_from_file(output)
print("thumbnail: %d x %d" % (thumbnail.get_width(), thumbnail.get_height()))
