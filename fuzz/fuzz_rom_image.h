// Turns a fuzzer's input into a ROM image that the table reader can accept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rom/rom_layout.h"

// The first byte chooses the layout: 0, the input is the whole file; 1, the input stands at the
// pointer table's offset behind zeros; 2, the same behind a 512-byte copier header, padded to a
// copier dump's length. So small inputs reach the headers without the fuzzer having to find
// 160 KiB of leading bytes. `image` is reused from run to run, which keeps the runs fast.
inline void MakeRomImageFromFuzzInput(const std::uint8_t* data, std::size_t size,
                                      std::vector<std::uint8_t>& image) {
  image.clear();
  if (size == 0) return;
  const unsigned layout = data[0] % 3;
  ++data;
  --size;
  if (layout == 0) {
    image.assign(data, data + size);
    return;
  }
  const std::size_t romStart = layout == 2 ? kCopierHeaderSize : 0;
  image.resize(romStart + kPointerTableOffset, 0);
  image.insert(image.end(), data, data + size);
  if (layout == 2) {
    const std::size_t romSize = image.size() - romStart;
    image.resize(romStart + (romSize + kRomSizeGranule - 1) / kRomSizeGranule * kRomSizeGranule);
  }
}
