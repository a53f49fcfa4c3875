"""Script plugin example: "hello Ada" offers a greeting; choosing it copies the action's text."""
import json
import sys

mode, value = sys.argv[1], sys.argv[2].strip()
who = value or "world"

if mode == "action":
    # Whatever the action prints is put on the clipboard.
    print(f"Hello, {who}! 👋")
else:
    print(json.dumps([
        # Not copyable: choosing it runs this script again in action mode with "path".
        {"name": f"Say hello to {who}", "desc": "Enter copies the greeting", "path": who},
        # Copyable: the launcher copies "path" itself, without running the script again.
        {"name": who.upper(), "desc": "Copy the name in capitals", "path": who.upper(), "copyable": True},
    ]))
