// The plug-in information strings and their copy rule, shared by the ANSI and
// the wide exports.
#ifndef PLUGIN_PLUGIN_INFO_H
#define PLUGIN_PLUGIN_INFO_H

#include <cstddef>
#include <cstdint>

constexpr unsigned kPluginInfoCount = 4;

// The string at index (0 to 3), or null outside the table. The strings are ASCII.
const char* PluginInfoText(unsigned index);

// Copies min(n + 1, capacity) characters of string `index`, its terminator
// included when it fits, and returns min(n, capacity); 0 for an index outside
// the table, with the buffer untouched. index and capacity count as unsigned.
template <typename Char>
int CopyPluginInfo(int32_t index, Char* buffer, int32_t capacity) {
    const char* text = PluginInfoText(static_cast<uint32_t>(index));
    if (text == nullptr) return 0;
    size_t length = 0;
    while (text[length] != 0) ++length;
    const size_t room = static_cast<uint32_t>(capacity);
    const size_t copied = length + 1 < room ? length + 1 : room;
    for (size_t i = 0; i < copied; ++i) buffer[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
    return static_cast<int>(length < room ? length : room);
}

#endif
