"""Every exception of the package survives pickle and copy with all its
attributes, and so crosses to a process pool's parent as itself."""

import concurrent.futures
import copy
import multiprocessing
import os
import pickle
import tempfile
import unittest

import getcode
from streams import issue_stream

BROKEN_FILE = b"<a>\n  <b>x</c>\n</a>"


def records_of(stream):
    """A worker's job: all the records of a stream."""
    return list(getcode.records(stream))


def to_xml_of(stream):
    return getcode.to_xml(stream)


def raise_error(reason):
    raise getcode.Error(reason)


# (what, job, argument): each raises one type of the package's.
def failing_calls(folder):
    broken = os.path.join(folder, "broken.xml")
    with open(broken, "wb") as file:
        file.write(BROKEN_FILE)
    return [
        ("ParseError", getcode.convert, "<a>\n  <b>x</c>\n</a>"),
        ("ParseError with a path", getcode.convert_file, broken),
        ("ParseError at U+0000", getcode.convert, "<a>\0</a>"),
        ("DecodingError", getcode.convert, b"<a>caf\xe9</a>"),
        ("StreamError", records_of, "N000001a"),
        ("StreamError of to_xml", to_xml_of, "N000001aT000000D"),
        ("AmbiguousStreamError", records_of, issue_stream()),
        ("Error", raise_error, "out of memory"),
    ]


def raised(job, argument):
    try:
        job(argument)
    except getcode.Error as error:
        return error
    raise AssertionError(f"{job.__name__}({argument!r:.60}) raised nothing")


def state(error):
    """All an exception carries: its type, arguments, attributes and text."""
    return type(error), error.args, vars(error), str(error)


class RoundTrips(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.calls = failing_calls(folder.name)

    def test_the_calls_raise_each_type(self):
        kinds = {type(raised(job, argument)).__name__ for _, job, argument in self.calls}
        self.assertEqual(kinds, {"ParseError", "DecodingError", "StreamError", "AmbiguousStreamError", "Error"})

    def test_pickle_and_copy_keep_everything(self):
        ways = [
            ("pickle", lambda error: pickle.loads(pickle.dumps(error))),
            ("pickle protocol 0", lambda error: pickle.loads(pickle.dumps(error, protocol=0))),
            ("copy", copy.copy),
            ("deepcopy", copy.deepcopy),
        ]
        for what, job, argument in self.calls:
            error = raised(job, argument)
            for way, round_trip in ways:
                with self.subTest(what, way=way):
                    self.assertEqual(state(round_trip(error)), state(error))

    def test_a_process_pools_parent_catches_the_workers_exception(self):
        context = multiprocessing.get_context("spawn")
        with concurrent.futures.ProcessPoolExecutor(max_workers=2, mp_context=context) as pool:
            futures = [(what, job, argument, pool.submit(job, argument)) for what, job, argument in self.calls]
            for what, job, argument, future in futures:
                with self.subTest(what):
                    expected = raised(job, argument)
                    with self.assertRaises(type(expected)) as caught:
                        future.result()
                    self.assertEqual(state(caught.exception), state(expected))
            # The pool still works after them all.
            self.assertEqual(pool.submit(getcode.convert, "<a/>").result(), "N000001aD")


if __name__ == "__main__":
    unittest.main()
