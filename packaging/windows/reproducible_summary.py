#!/usr/bin/env python3
"""Makes an MSI that wixl wrote the same bytes in every build of the same input.

wixl stamps the summary information with the clock (Created, Last Saved) and a random package
code (Revision Number). This rewrites, in place and at the same lengths, the times to
SOURCE_DATE_EPOCH and the package code to a GUID derived from the package's content: the same
package always has the same code, and a package whose content differs in any byte gets another
one, as Windows Installer requires of package codes.

    reproducible_summary.py MSI EPOCH UPGRADE-CODE
"""

import hashlib
import struct
import sys
import uuid

import olefile

SUMMARY_STREAM = "\x05SummaryInformation"
VT_LPSTR = 30
VT_FILETIME = 64
PID_REVNUMBER = 9
PID_TIMES = (11, 12, 13)  # last printed, created, last saved
# Seconds from 1601-01-01 (FILETIME's origin) to 1970-01-01.
FILETIME_EPOCH_OFFSET = 11644473600
PLACEHOLDER_CODE = "{00000000-0000-0000-0000-000000000000}"


class SummaryError(Exception):
    pass


def property_offsets(stream):
    """Maps each property id of the summary's one property set to its value's offset."""
    if len(stream) < 48 or stream[:2] != b"\xfe\xff":
        raise SummaryError("the summary information stream has no property set header")
    (set_offset,) = struct.unpack_from("<I", stream, 44)
    if set_offset + 8 > len(stream):
        raise SummaryError("the summary's property set lies outside the stream")
    _size, count = struct.unpack_from("<II", stream, set_offset)
    offsets = {}
    for index in range(count):
        pid, offset = struct.unpack_from("<II", stream, set_offset + 8 + 8 * index)
        offsets[pid] = set_offset + offset
    return offsets


def rewrite(stream, epoch, package_code):
    data = bytearray(stream)
    offsets = property_offsets(data)
    if PID_REVNUMBER not in offsets:
        raise SummaryError("the summary has no package code (Revision Number) to replace")
    at = offsets[PID_REVNUMBER]
    vtype, length = struct.unpack_from("<II", data, at)
    encoded = package_code.encode("ascii") + b"\0"
    if vtype & 0xFFFF != VT_LPSTR or length != len(encoded):
        raise SummaryError(
            "the summary's package code is not a %d-byte string (type %d, %d bytes): "
            "this wixl writes it differently, so it cannot be replaced in place"
            % (len(encoded), vtype & 0xFFFF, length))
    data[at + 8:at + 8 + length] = encoded
    filetime = (epoch + FILETIME_EPOCH_OFFSET) * 10_000_000
    for pid in PID_TIMES:
        if pid not in offsets:
            continue
        at = offsets[pid]
        (vtype,) = struct.unpack_from("<I", data, at)
        if vtype & 0xFFFF != VT_FILETIME:
            raise SummaryError("summary property %d is not a time (type %d)" % (pid, vtype & 0xFFFF))
        struct.pack_into("<Q", data, at + 4, filetime)
    return bytes(data)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: reproducible_summary.py MSI EPOCH UPGRADE-CODE\n")
        return 2
    path, epoch, upgrade_code = argv[1], int(argv[2]), uuid.UUID(argv[3])
    try:
        with olefile.OleFileIO(path, write_mode=True) as ole:
            if not ole.exists(SUMMARY_STREAM):
                raise SummaryError("the package has no summary information stream")
            original = ole.openstream(SUMMARY_STREAM).read()
            # The times first and a fixed code, so that the digest covers everything but the
            # code itself.
            ole.write_stream(SUMMARY_STREAM, rewrite(original, epoch, PLACEHOLDER_CODE))
        with open(path, "rb") as package:
            digest = hashlib.sha256(package.read()).hexdigest()
        code = "{%s}" % str(uuid.uuid5(upgrade_code, "package " + digest)).upper()
        with olefile.OleFileIO(path, write_mode=True) as ole:
            current = ole.openstream(SUMMARY_STREAM).read()
            ole.write_stream(SUMMARY_STREAM, rewrite(current, epoch, code))
    except (SummaryError, OSError, struct.error) as error:
        sys.stderr.write("error: cannot make the summary of %s reproducible: %s\n" % (path, error))
        return 1
    print(code)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
