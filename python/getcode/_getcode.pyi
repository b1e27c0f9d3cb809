# The compiled module's interface, for type checkers.
from typing import Iterator, Tuple, Type, TypeVar

_R = TypeVar("_R", bound=tuple)  # type: ignore[type-arg]

__version__: str

def convert_text(source: bytes) -> Tuple[int, str, str, int, int, int, int]: ...
def convert_bytes(source: bytes) -> Tuple[int, str, str, int, int, int, int]: ...

class Reader(Iterator[_R]):
    def __init__(
        self,
        stream: str,
        record: Type[_R],
        fault: Type[BaseException],
        ambiguous: Type[BaseException],
    ) -> None: ...
    def __iter__(self) -> "Reader[_R]": ...
    def __next__(self) -> _R: ...
