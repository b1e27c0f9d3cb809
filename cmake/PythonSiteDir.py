"""Prints the folder, relative to the prefix given, where this Python looks
for modules installed under that prefix (compiled ones: platlib).

Debian's Python has two schemes of its own: deb_system for the system's
packages (/usr: lib/python3/dist-packages) and posix_local for /usr/local
(lib/python3.X/dist-packages there). Any other prefix gets the standard
lib/python3.X/site-packages.
"""
import os
import sys
import sysconfig

prefix = os.path.normpath(os.path.abspath(sys.argv[1]))
schemes = sysconfig.get_scheme_names()
paths = {"base": prefix, "platbase": prefix}
if prefix == "/usr" and "deb_system" in schemes:
    scheme = "deb_system"
elif prefix == "/usr/local" and "posix_local" in schemes:
    # posix_local puts "local" under its base itself.
    scheme, paths = "posix_local", {"base": "/usr", "platbase": "/usr"}
else:
    scheme = "nt" if os.name == "nt" else "posix_prefix"
folder = sysconfig.get_path("platlib", scheme, paths)
print(os.path.relpath(folder, prefix).replace(os.sep, "/"))
