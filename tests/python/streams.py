"""Builders of code streams for the tests, as the library writes them."""


def units(text: str) -> int:
    """Length in UTF-16 units, which the stream counts."""
    return len(text.encode("utf-16-le", "surrogatepass")) // 2


def field(text: str) -> str:
    return f"{units(text):06d}{text}"


def million_holding(inner: str, filler: str, beyond: int = 0) -> str:
    """A text of exactly 1,000,000 units whose first 99,999 units end a
    six-digit reading of its own prefix ("100000", then "0" and 99,999
    units). `inner` follows them and is then read as records, the last of
    which is a field that runs to the text's end plus `beyond` units."""
    text = "x" * 99_999 + inner
    rest = 1_000_000 - len(text) - 6
    return text + f"{rest + beyond:06d}" + filler * rest


def issue_text() -> str:
    """The issue's text: a million units that six digits read as the end of
    <a> and a whole <b>."""
    return million_holding("DN000001bT", "y")


def issue_stream() -> str:
    return "N000001rN000001aT1000000" + issue_text() + "DD"
