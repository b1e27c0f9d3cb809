"""The built library itself, through ctypes: what the package is held to."""

import ctypes
import os


class _Location(ctypes.Structure):
    _fields_ = [("Line", ctypes.c_size_t), ("Column", ctypes.c_size_t), ("Offset", ctypes.c_size_t)]


class _Result(ctypes.Structure):
    _fields_ = [
        ("Size", ctypes.c_size_t),
        ("Status", ctypes.c_int),
        ("EngineError", ctypes.c_int),
        ("Needed", ctypes.c_size_t),
        ("Location", _Location),
        ("ByteOffset", ctypes.c_size_t),
    ]


def _library():
    library = ctypes.CDLL(os.environ["GETCODE_SHARED_LIBRARY"])
    library.GetCodeWithResult.argtypes = [
        ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_Result)]
    library.GetCodeFromBytes.argtypes = [
        ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_Result)]
    return library


def _written(call):
    """What a call writes with all the room it asks for: (status, the stream
    or the report without its U+0000)."""
    result = _Result(Size=ctypes.sizeof(_Result))
    call(None, 0, ctypes.byref(result))
    area = ctypes.create_string_buffer(2 * result.Needed)
    result = _Result(Size=ctypes.sizeof(_Result))
    call(area, len(area) // 2, ctypes.byref(result))
    units = area.raw.decode("utf-16-le", "surrogatepass")
    return result.Status, units if result.Status == 0 else units.split("\0")[0]


def text_outcome(xml: str):
    """The library's (status, stream or report) for a document as text."""
    source = xml.encode("utf-16-le", "surrogatepass") + b"\0\0"
    call = _library().GetCodeWithResult
    return _written(lambda area, capacity, result: call(source, area, capacity, result))


def bytes_outcome(data: bytes):
    """The same for the bytes of a file."""
    call = _library().GetCodeFromBytes
    return _written(lambda area, capacity, result: call(data, len(data), area, capacity, result))
