"""An XML-RPC radio program for the flrig link's tests, made with Python's own XML-RPC server.

Usage: xmlrpc_stand_in.py PORT_FILE. It listens on a free loopback port, writes the port to PORT_FILE and
serves until it is ended. Every call of a rig method is recorded; "test.*" methods steer it.
"""

import sys
import xmlrpc.server
from xmlrpc.client import Fault

calls = []
state = {"vfo": 14074000.0, "mode": "", "fail_reads": False}


def record(name):
    def wrap(fn):
        def inner(*args):
            calls.append(name + "(" + ",".join(repr(a) for a in args) + ")")
            return fn(*args)
        return inner
    return wrap


def read(fn):
    def inner(*args):
        if state["fail_reads"]:
            raise Fault(2, "radio busy")
        return fn(*args)
    return inner


server = xmlrpc.server.SimpleXMLRPCServer(("127.0.0.1", 0), logRequests=False, allow_none=False)
register = server.register_function

register(record("rig.get_xcvr")(lambda: "IC-7300 & <co>"), "rig.get_xcvr")
register(record("rig.get_modes")(lambda: ["USB", "LSB", "PKTUSB"]), "rig.get_modes")
register(record("rig.get_vfo")(read(lambda: state["vfo"])), "rig.get_vfo")
register(record("rig.get_mode")(read(lambda: state["mode"])), "rig.get_mode")


def set_vfo(hz):
    state["vfo"] = hz
    return ""


def refuse(*_):
    raise Fault(1, "no VFO B on this radio")


register(record("rig.set_vfo")(set_vfo), "rig.set_vfo")
register(record("rig.set_vfoB")(refuse), "rig.set_vfoB")
register(record("rig.set_split")(lambda on: ""), "rig.set_split")
register(record("rig.set_ptt")(lambda on: ""), "rig.set_ptt")
register(record("rig.set_mode")(lambda m: state.__setitem__("mode", m) or ""), "rig.set_mode")
register(lambda: list(calls), "test.calls")
register(lambda on: state.__setitem__("fail_reads", on) or "", "test.fail_reads")
register(lambda value: state.__setitem__("vfo", value) or "", "test.vfo")

with open(sys.argv[1], "w") as out:
    out.write(str(server.server_address[1]))
server.serve_forever()
