#!/usr/bin/python3
"""Start-up and idle cost of Wayland clients under sway, measured from outside, alike for all.

    firstframe-wayland.py [--runs N] [--idle S] [--gap S] [--timeout S] [--jsonl FILE]
                          LABEL=COMMAND [LABEL=COMMAND ...]

Runs each command RUNS times, interleaved (a, b, a, b, ...), in the sway whose IPC socket is
$SWAYSOCK, with WAYLAND_DISPLAY and XDG_RUNTIME_DIR as given and DISPLAY removed, so that nothing
falls back to X11. Per run:
- frame_ms: from just before the exec to sway's "new" window event for the child's pid, which
  sway sends when the toplevel maps, that is when its first buffer is committed;
- then an idle period of --idle seconds; over its second half, the wake-ups (voluntary context
  switches, summed over the process's threads) and the CPU time (from the threads' schedstat);
- pss_kb, rss_kb: /proc/PID/smaps_rollup at the end of the idle period;
- then sway closes the window (xdg_toplevel.close): close_ms until the process ended, and its
  exit status, which must be 0.
Prints a table of medians over the runs that succeeded, and the ratio of the first label to the
second. A client's output is kept only to say why a run failed. Exit status 0 if every run
succeeded, 1 if any failed, 2 for usage or set-up errors.
"""

import argparse
import json
import os
import select
import shlex
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

IPC_MAGIC = b"i3-ipc"
IPC_RUN_COMMAND = 0
IPC_SUBSCRIBE = 2
IPC_EVENT_WINDOW = 0x80000003


class ProbeError(Exception):
    pass


class SwayIpc:
    """One connection to sway's IPC socket: commands, or a subscription to window events."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""

    def close(self):
        self.sock.close()

    def send(self, kind, payload):
        data = payload.encode()
        self.sock.sendall(IPC_MAGIC + struct.pack("=II", len(data), kind) + data)

    def _read_exact(self, count, deadline):
        while len(self.buffer) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return None
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ProbeError("sway closed its IPC connection (did the compositor exit?)")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def read(self, deadline):
        """The next message as (type, parsed JSON), or None once the deadline has passed."""
        header = self._read_exact(len(IPC_MAGIC) + 8, deadline)
        if header is None:
            return None
        length, kind = struct.unpack("=II", header[len(IPC_MAGIC):])
        # The header has arrived: its body is on its way, whatever the deadline says.
        body = self._read_exact(length, time.monotonic() + 5)
        if body is None:
            raise ProbeError("sway sent half an IPC message")
        return kind, json.loads(body)

    def request(self, kind, payload):
        self.send(kind, payload)
        reply = self.read(time.monotonic() + 5)
        if reply is None:
            raise ProbeError(f"sway did not answer the IPC request {payload!r}")
        return reply[1]


def threads_of(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return []


def idle_counters(pid):
    """(voluntary context switches, CPU nanoseconds), summed over the process's live threads."""
    switches = cpu_ns = 0
    for tid in threads_of(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches += int(line.split()[1])
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu_ns += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended between the listing and the read
    return switches, cpu_ns


def memory_kb(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:"):
                values[parts[0][:-1].lower()] = int(parts[1])
    return values


def end_group(child):
    """SIGTERM to the child's process group, SIGKILL after a second; reaps the child."""
    for sig, wait_s in ((signal.SIGTERM, 1), (signal.SIGKILL, 5)):
        if child.poll() is not None:
            return
        try:
            os.killpg(child.pid, sig)
        except ProcessLookupError:
            return
        try:
            child.wait(wait_s)
        except subprocess.TimeoutExpired:
            pass


def run_once(label, command, args, env):
    row = {"label": label, "ok": False}
    child_output = tempfile.TemporaryFile()
    events = SwayIpc(args.swaysock)
    child = None
    try:
        if not events.request(IPC_SUBSCRIBE, '["window"]').get("success"):
            raise ProbeError("sway refused the subscription to window events")
        start = time.monotonic()
        child = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=child_output,
                                 stderr=child_output, start_new_session=True)
        deadline = start + args.timeout
        while True:
            message = events.read(min(deadline, time.monotonic() + 0.05))
            if message is None:
                if child.poll() is not None:
                    raise ProbeError(f"{command[0]} exited with {child.returncode} before "
                                     "its window was shown")
                if time.monotonic() > deadline:
                    raise ProbeError(f"no window from {command[0]} within {args.timeout} s")
                continue
            kind, event = message
            if (kind == IPC_EVENT_WINDOW and event.get("change") == "new"
                    and event.get("container", {}).get("pid") == child.pid):
                row["frame_ms"] = round((time.monotonic() - start) * 1000, 2)
                break
        events.close()
        events = None

        time.sleep(args.idle / 2)
        switches0, cpu0 = idle_counters(child.pid)
        late_start = time.monotonic()
        time.sleep(args.idle / 2)
        switches1, cpu1 = idle_counters(child.pid)
        late_s = time.monotonic() - late_start
        try:
            memory = memory_kb(child.pid)
        except (FileNotFoundError, ProcessLookupError):
            memory = None
        if memory is None or child.poll() is not None:
            raise ProbeError(f"{command[0]} exited with {child.wait()} while shown")
        row["pss_kb"], row["rss_kb"] = memory["pss"], memory["rss"]
        row["wakeups_per_s"] = round((switches1 - switches0) / late_s, 2)
        row["cpu_ms_per_s"] = round((cpu1 - cpu0) / 1e6 / late_s, 3)

        commands = SwayIpc(args.swaysock)
        close_start = time.monotonic()
        commands.request(IPC_RUN_COMMAND, f"[pid={child.pid}] kill")
        commands.close()
        try:
            status = child.wait(5)
        except subprocess.TimeoutExpired:
            raise ProbeError(f"{command[0]} did not exit within 5 s of being closed")
        row["close_ms"] = round((time.monotonic() - close_start) * 1000, 2)
        row["exit_status"] = status
        if status != 0:
            raise ProbeError(f"{command[0]} exited with {status} when closed")
        row["ok"] = True
    except (ProbeError, OSError) as error:
        row["error"] = str(error)
    finally:
        if events is not None:
            events.close()
        if child is not None:
            end_group(child)
    if not row["ok"]:
        child_output.seek(0)
        said = child_output.read().decode(errors="replace").strip().splitlines()
        if said:
            row["error"] += f"; its last words: {said[-1]}"
    child_output.close()
    return row


def print_table(rows, labels):
    columns = [("frame_ms", "first frame", "ms"), ("pss_kb", "PSS", "KiB"),
               ("wakeups_per_s", "wake-ups", "/s"), ("cpu_ms_per_s", "idle CPU", "ms/s")]
    medians = {}
    print(f"{'':10}" + "".join(f"{title:>16}" for _, title, _ in columns) + f"{'runs':>7}")
    for label in labels:
        ok = [r for r in rows if r["label"] == label and r["ok"]]
        medians[label] = {key: statistics.median(r[key] for r in ok) if ok else None
                          for key, _, _ in columns}
        cells = "".join(f"{medians[label][key]:>11.2f} {unit:<4}" if ok else f"{'-':>16}"
                        for key, _, unit in columns)
        print(f"{label:10}{cells}{len(ok):>7}")
    if len(labels) >= 2:
        ours, floor = medians[labels[0]], medians[labels[1]]
        cells = ""
        for key, _, _ in columns:
            if ours[key] is None or not floor[key]:
                cells += f"{'-':>16}"
            else:
                cells += f"{ours[key] / floor[key]:>11.2f}x    "
        print(f"{'ratio':10}{cells}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--idle", type=float, default=3.0,
                        help="seconds shown before memory is read and the window closed")
    parser.add_argument("--gap", type=float, default=0.3, help="seconds between runs")
    parser.add_argument("--timeout", type=float, default=20.0,
                        help="limit for a window to be shown")
    parser.add_argument("--jsonl", help="also write each run as a JSON line to this file")
    parser.add_argument("commands", nargs="+", metavar="LABEL=COMMAND")
    args = parser.parse_args()
    args.swaysock = os.environ.get("SWAYSOCK", "")
    if not args.swaysock or not os.path.exists(args.swaysock):
        print("firstframe-wayland: SWAYSOCK names no sway IPC socket: start sway and export it",
              file=sys.stderr)
        return 2
    if not os.environ.get("WAYLAND_DISPLAY") or not os.environ.get("XDG_RUNTIME_DIR"):
        print("firstframe-wayland: set WAYLAND_DISPLAY and XDG_RUNTIME_DIR to sway's",
              file=sys.stderr)
        return 2
    if args.runs < 1 or args.idle <= 0:
        print("firstframe-wayland: --runs must be at least 1 and --idle positive", file=sys.stderr)
        return 2
    labelled = []
    for item in args.commands:
        label, sep, command = item.partition("=")
        if not sep or not label or not command.strip():
            print(f"firstframe-wayland: {item!r} is not LABEL=COMMAND", file=sys.stderr)
            return 2
        labelled.append((label, shlex.split(command)))

    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_SOCKET")}
    jsonl = open(args.jsonl, "w") if args.jsonl else None
    rows = []
    for _ in range(args.runs):
        for label, command in labelled:
            row = run_once(label, command, args, env)
            rows.append(row)
            if jsonl:
                print(json.dumps(row), file=jsonl, flush=True)
            if not row["ok"]:
                print(f"firstframe-wayland: {label}: {row['error']}", file=sys.stderr)
            time.sleep(args.gap)
    print_table(rows, [label for label, _ in labelled])
    return 0 if all(r["ok"] for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
