// Reads a stream of UTF-16LE units from a file and prints what the reader
// makes of it, one line a record, then the fault or "valid": the Python
// module's tests hold its reader to this one.
#include <cstdio>
#include <fstream>
#include <getcode_reader.hpp>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: getcode_stream_dump FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (!in.good() && !in.eof()) return 2;
  std::u16string stream(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < stream.size(); ++i)
    stream[i] = static_cast<char16_t>(
        static_cast<unsigned char>(bytes[2 * i]) |
        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  getcode::CodeReader reader(stream);
  while (auto record = reader.Next())
    std::printf("%c %zu %zu %zu %zu\n", "NATD"[static_cast<int>(record->Kind)],
                record -> Depth, record -> Offset, record -> Name.size(),
                record->Value.size());
  if (const auto& fault = reader.Fault())
    std::printf("fault %zu %d %s\n", fault->Offset, fault->Ambiguous ? 1 : 0,
                fault->Message.c_str());
  else
    std::printf("valid\n");
  return 0;
}
