# What another local user can do to the claims on a user's data folder: binds the name that such a claim had when it
# was an abstract socket named after the folder's canonical path, and listens on it ("listens"), only binds it
# ("binds"), or listens and fills its queue of callers ("fills"); then tries to make a socket in the folder that holds
# the claims now. Says "MODE bound|taken-first claims-reached|claims-refused" and waits to be ended.
#   python3 claim_squatter.py MODE CANONICAL_DATA_FOLDER CLAIMS_FOLDER
import hashlib
import os
import socket
import sys
import time

mode, canonical, claims = sys.argv[1:4]
name = b"\0qmd-data-folder/" + hashlib.sha256(os.fsencode(canonical)).hexdigest().encode()
callers = []
squat = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    squat.bind(name)
    bound = "bound"
except OSError:
    bound = "taken-first"
if bound == "bound" and mode != "binds":
    squat.listen(0)
    while mode == "fills":
        caller = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        caller.setblocking(False)
        try:
            caller.connect(name)
        except BlockingIOError:
            break
        callers.append(caller)
try:
    os.makedirs(claims, exist_ok=True)
    socket.socket(socket.AF_UNIX, socket.SOCK_STREAM).bind(os.path.join(claims, "squat.socket"))
    reached = "claims-reached"
except PermissionError:
    reached = "claims-refused"
print(mode, bound, reached, flush=True)
time.sleep(3600)
