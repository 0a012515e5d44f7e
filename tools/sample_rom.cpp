// Sample ROM images in the source layout, from a seeded generator that is the same everywhere.
#include "tools/sample_rom.h"

#include <algorithm>
#include <iterator>

#include "rom/rom_layout.h"

namespace {

constexpr std::size_t kFillerRooms = 6;
constexpr std::size_t kFillerLength = 32;

std::size_t RandomBelow(std::uint64_t& state, std::size_t bound) {
  return static_cast<std::size_t>(NextSampleRandom(state) % bound);
}

// Stored header lengths of 5 to 14 bytes, most of them near 7 as in the game.
std::size_t RandomHeaderLength(std::uint64_t& state) {
  static const std::size_t kLengths[] = {5, 5, 6, 6, 6, 7, 7, 7, 7, 8, 9, 14};
  return kLengths[RandomBelow(state, sizeof kLengths / sizeof kLengths[0])];
}

// Stores `word` little-endian at `offset`.
void StoreWord(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t word) {
  image[offset] = static_cast<std::uint8_t>(word & 0xFF);
  image[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

void StorePointer(std::vector<std::uint8_t>& image, std::size_t room, std::size_t offset) {
  StoreWord(image, kPointerTableOffset + 2 * room,
            static_cast<std::uint16_t>(offset - kBank4FileOffset));
}

// The probe's program, at $00:FF00 (file offset 0x7F00 in LoROM). Branch distances count from the
// byte behind the branch.
constexpr std::size_t kProbeProgramOffset = 0x7F00;
constexpr std::uint16_t kProbeHaltAddress = 0xFF00;
constexpr std::uint16_t kProbeResetAddress = 0xFF02;
constexpr std::uint8_t kProbeProgram[] = {
    // Every vector but reset leads here, a loop that never writes the end mark.
    0x80, 0xFE,              // halt:  BRA halt
    0x78,                    // reset: SEI           no interrupts
    0x18,                    //        CLC
    0xFB,                    //        XCE           native mode (the clear carry goes into E)
    0xC2, 0x30,              //        REP #$30      16-bit A, X and Y
    0xA9, 0x00, 0x00,        //        LDA #$0000
    0x5B,                    //        TCD           direct page at $0000: [$00] is the pointer
    0x85, 0x04,              //        STA $04       $04: battery RAM offset of the room, 0
    0xAA,                    //        TAX           X: 2 x room, 0
    0xBF, 0x02, 0xF5, 0x04,  // room:  LDA $04F502,X the room's 16-bit pointer
    0x85, 0x00,              //        STA $00       into the long pointer's address
    0xE2, 0x20,              //        SEP #$20      8-bit A
    0xAF, 0xE7, 0xB5, 0x01,  //        LDA $01B5E7   the bank of every room's header
    0x85, 0x02,              //        STA $02       into the long pointer's bank
    0xDA,                    //        PHX           keep 2 x room
    0xA6, 0x04,              //        LDX $04       X: 14 x room
    0xA0, 0x00, 0x00,        //        LDY #$0000    Y: the header's byte
    0xB7, 0x00,              // byte:  LDA [$00],Y   from bank:pointer + Y
    0x9F, 0x00, 0x00, 0x70,  //        STA $700000,X into battery RAM
    0xE8,                    //        INX
    0xC8,                    //        INY
    0xC0, 0x0E, 0x00,        //        CPY #$000E    14 bytes
    0xD0, 0xF3,              //        BNE byte      (-13)
    0x86, 0x04,              //        STX $04       the next room's offset
    0xFA,                    //        PLX
    0xC2, 0x20,              //        REP #$20      16-bit A
    0xE8,                    //        INX
    0xE8,                    //        INX           the next room's pointer
    0xE0, 0x80, 0x02,        //        CPX #$0280    320 rooms
    0xD0, 0xD3,              //        BNE room      (-45)
    0xA9, 'E',  'N',         //        LDA #$4E45
    0x8F, 0x80, 0x11, 0x70,  //        STA $701180   "EN" behind 320 x 14 bytes
    0xA9, 'D',  '!',         //        LDA #$2144
    0x8F, 0x82, 0x11, 0x70,  //        STA $701182   "D!"
    0x80, 0xFE,              // done:  BRA done
};

// The LoROM internal header, which starts with the title.
constexpr std::size_t kHeaderOffset = kInternalTitleOffset;
constexpr char kProbeTitle[] = "TAMZIL PROBE";  // blank-padded to 21 bytes
constexpr std::uint8_t kLoRomMapMode = 0x20;
constexpr std::uint8_t kRomRamBatteryType = 0x02;
constexpr std::uint8_t kRamSize8KiB = 0x03;  // 1 KiB << 3
constexpr std::uint8_t kNorthAmerica = 0x01;
constexpr std::size_t kChecksumComplementOffset = 0x7FDC;
constexpr std::size_t kVectorsOffset = 0x7FE0;
constexpr std::size_t kResetVectorOffset = 0x7FFC;  // emulation mode's, the one a reset takes
constexpr std::uint8_t kSourceHeaderBank = 0x04;

// The cartridge's checksum: the sum of its bytes, where a part beyond the largest power of two
// counts as often as it is mirrored to fill the next one.
std::uint16_t CartridgeChecksum(const std::vector<std::uint8_t>& image) {
  std::size_t whole = 1;
  while (whole * 2 <= image.size()) whole *= 2;
  unsigned sum = 0;
  for (std::size_t i = 0; i < whole; ++i) sum += image[i];
  const std::size_t rest = image.size() - whole;
  unsigned restSum = 0;
  for (std::size_t i = whole; i < image.size(); ++i) restSum += image[i];
  sum += restSum * static_cast<unsigned>(rest != 0 && whole % rest == 0 ? whole / rest : 1);
  return static_cast<std::uint16_t>(sum);
}

}  // namespace

std::uint64_t NextSampleRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::vector<std::uint8_t> MakeSampleRom(std::uint64_t seed, std::size_t size) {
  size = std::max(size, kMinimumSampleRomSize);
  std::uint64_t state = seed;
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = NextSampleRandom(state);
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
      image[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
  }

  std::vector<std::size_t> headerOffsets;
  std::size_t next = kPointerTableOffset + kPointerTableSize;
  const std::size_t storedRooms = kRoomCount - kFillerRooms;
  for (std::size_t room = 0; room < storedRooms; ++room) {
    // Some rooms reuse the previous room's header, others one from far back in room order.
    if (room > 0 && RandomBelow(state, 4) == 0) {
      const bool previous = RandomBelow(state, 2) == 0;
      const std::size_t offset =
          previous ? headerOffsets.back() : headerOffsets[RandomBelow(state, headerOffsets.size())];
      headerOffsets.push_back(offset);
      StorePointer(image, room, offset);
      continue;
    }
    headerOffsets.push_back(next);
    StorePointer(image, room, next);
    next += RandomHeaderLength(state);
  }
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(next), kFillerLength, kFillByte);
  for (std::size_t room = storedRooms; room < kRoomCount; ++room) StorePointer(image, room, next);
  return image;
}

std::vector<std::uint8_t> MakeProbeRom(std::uint64_t seed, std::size_t size) {
  std::vector<std::uint8_t> image = MakeSampleRom(seed, size);
  image[kBankByteOffset] = kSourceHeaderBank;
  std::copy(std::begin(kProbeProgram), std::end(kProbeProgram),
            image.begin() + kProbeProgramOffset);

  std::fill_n(image.begin() + kHeaderOffset, kInternalTitleSize, ' ');
  std::copy_n(kProbeTitle, sizeof kProbeTitle - 1, image.begin() + kHeaderOffset);
  std::uint8_t sizeCode = 0;  // the ROM holds 1 KiB << sizeCode
  while ((std::size_t{0x400} << sizeCode) < image.size()) ++sizeCode;
  const std::uint8_t fields[] = {kLoRomMapMode, kRomRamBatteryType, sizeCode,
                                 kRamSize8KiB,  kNorthAmerica,      0x00,
                                 0x00};  // no maker, version 0
  std::copy(std::begin(fields), std::end(fields),
            image.begin() + kHeaderOffset + kInternalTitleSize);
  for (std::size_t vector = kVectorsOffset; vector < kVectorsOffset + 0x20; vector += 2) {
    StoreWord(image, vector, kProbeHaltAddress);
  }
  StoreWord(image, kResetVectorOffset, kProbeResetAddress);
  // A checksum and its complement always add 0x1FE to the sum, so 0xFFFF and 0 give the same sum
  // as the final pair.
  StoreWord(image, kChecksumComplementOffset, 0xFFFF);
  StoreWord(image, kChecksumComplementOffset + 2, 0x0000);
  const std::uint16_t checksum = CartridgeChecksum(image);
  StoreWord(image, kChecksumComplementOffset, static_cast<std::uint16_t>(~checksum));
  StoreWord(image, kChecksumComplementOffset + 2, checksum);
  return image;
}
