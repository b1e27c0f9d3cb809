# The compiled module's interface, for type checkers.
from typing import Callable, Iterator, NoReturn, Optional, Tuple, Type, TypeVar, Union

_R = TypeVar("_R", bound=tuple)  # type: ignore[type-arg]

__version__: str

CONVERTED: int
NOT_WELL_FORMED: int
UNBOUND_PREFIX: int
OUTPUT_LIMIT: int
AREA_TOO_SMALL: int
OUT_OF_MEMORY: int
INVALID_BYTES: int
UNKNOWN_ENCODING: int
NUL_CHARACTER: int
CANCELLED: int

# (status, reason, message, line, column, offset, byte_offset, excerpt,
# context) when the document does not convert.
_Failure = Tuple[int, str, str, int, int, int, int, str, str]

def convert_text(text: str) -> Union[str, _Failure]: ...
def convert_bytes(data: object) -> Union[str, _Failure]: ...
def convert_descriptor(descriptor: int) -> Union[str, _Failure]: ...
def convert_to_descriptor(
    read: Callable[[int], bytes],
    seek: Optional[Callable[[int], int]],
    total: int,
    descriptor: int,
) -> Optional[_Failure]: ...

class RecordStream(Iterator[_R]):
    def __init__(
        self,
        read: Callable[[int], bytes],
        seek: Optional[Callable[[int], int]],
        total: int,
        record: Type[_R],
        fault: Type[BaseException],
        ambiguous: Type[BaseException],
        failed: Callable[[_Failure], NoReturn],
    ) -> None: ...
    def __iter__(self) -> "RecordStream[_R]": ...
    def __next__(self) -> _R: ...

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
