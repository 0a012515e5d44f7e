// BPS patches (the beat format) from a source file to a target file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using PatchBytes = std::vector<std::uint8_t>;

// A BPS patch that turns the `sourceSize` bytes at `source` into the `targetSize` bytes at
// `target`: "BPS1", the sizes and an empty metadata as beat's variable-length numbers, then the
// actions, then the CRC-32 of the source, of the target and of the patch before it. Bytes equal at
// the same offset are one SourceRead, a run of one byte is one TargetRead byte and a TargetCopy of
// it, the rest is TargetRead: a rebuilt ROM's patch holds little more than what changed.
PatchBytes MakeBpsPatch(const std::uint8_t* source, std::size_t sourceSize,
                        const std::uint8_t* target, std::size_t targetSize);
