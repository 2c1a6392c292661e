// Opens arbitrary bytes as a zip container and reads its entries whole.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/local_file.h"
#include "platform/nsCOMPtr.h"
#include "platform/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // minizip reads from a path: a memory-backed file keeps the disk out.
  static const std::string path = [] {
    // Made once per process and never closed: the path names this descriptor and works only while
    // it is open.
    int fd = memfd_create("zip_reader_fuzzer", 0);
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  // "wb" truncates, so no bytes of a longer earlier input remain behind this one.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  nsCOMPtr<nsIFile> input;
  NS_NewNativeLocalFile(nsCString(path), getter_AddRefs(input));
  nsCOMPtr<nsZipReader> reader = new nsZipReader();
  // 8 << 20 is 8388608 bytes, so a tiny input that inflates enormously cannot use up the run's
  // time or memory.
  reader->SetMaxInflatedForTesting(8 << 20);
  if (NS_FAILED(reader->Open(input))) return 0;
  std::string name;
  if (NS_FAILED(reader->FindFirstEntry(&name))) return 0;
  // Tries the fixed name and also the first entry, whatever it is called, so inputs without a
  // data.xml still reach the inflating code.
  for (const std::string& entry : {std::string("data.xml"), name}) {
    nsCOMPtr<nsIInputStream> stream;
    if (NS_FAILED(reader->GetInputStream(entry, getter_AddRefs(stream)))) continue;
    char buffer[4096];
    uint32_t read = 0;
    while (NS_SUCCEEDED(stream->Read(buffer, sizeof(buffer), &read)) && read > 0) {
    }
    stream->Close();
  }
  return 0;
}
