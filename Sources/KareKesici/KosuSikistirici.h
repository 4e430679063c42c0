#pragma once

// A zlib stream (RFC 1950 around RFC 1951 deflate) whose only matches are runs of the previous byte, the
// matches that the filtered rows of a mostly transparent frame consist of. The input is given in pieces,
// and runs of zeros are given by their length alone: the empty rows and margins of a frame cost nothing
// per byte, where a general compressor reads and checksums every one of them. The output depends only on
// the bytes given, not on how they were split into pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class KosuSikistirici {
public:
    // Starts a new stream; the buffers of the previous one are reused.
    void baslat();
    void veri(const std::uint8_t* p, std::size_t n);
    void sifir(std::size_t n);
    // Ends the stream and returns its bytes, valid until the next baslat().
    const std::vector<std::uint8_t>& bitir();

private:
    // A token is a literal byte (below 256) or, with bit 16 set, a run of 3 … 258 copies of the byte before.
    static constexpr std::uint32_t kosuBiti = 1u << 16;
    // Tokens per block: each block gets Huffman codes fitted to its own tokens.
    static constexpr std::size_t blokBoyu = 16384;

    void harf(std::uint8_t b);
    void kosuyuBosalt();
    void blokYaz(bool son);
    void bitYaz(std::uint32_t bitler, int n);

    std::vector<std::uint32_t> jetonlar_;
    std::array<std::uint32_t, 286> harfSayisi_{};
    std::uint32_t kosuSayisi_ = 0;
    int onceki_ = -1;            // the last byte given, −1 before the first
    std::uint64_t bekleyen_ = 0; // bytes equal to onceki_ given but not yet tokenised
    std::uint32_t adlerA_ = 1, adlerB_ = 0;
    std::vector<std::uint8_t> cikti_;
    std::uint64_t bitBiriktirici_ = 0;
    int bitSayisi_ = 0;
};
