/*
 * Converts text between UTF-16, the ANSI code page and UTF-8 with the Windows conversion calls,
 * and words system errors for printing. UTF-16 is the middle form: ANSI text passes through it on
 * the way to UTF-8, and AnsiFromWide converts its result back to it as a check. Each conversion
 * asks for the length first, then fills a string of that size.
 */
#include "tools/cuthost/host_text.h"

#include <windows.h>

#include <vector>

namespace {

std::wstring WideFromCodePage(UINT codePage, const std::string& text) {
    // The conversion call takes a source length of 0 as an error, so empty text is answered before
    // it.
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

}  // namespace

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], length, nullptr,
                        nullptr);
    return utf8;
}

std::string Utf8FromAnsi(const std::string& text) { return Utf8FromWide(WideFromCodePage(CP_ACP, text)); }

bool AnsiFromWide(const std::wstring& text, std::string* ansi) {
    ansi->clear();
    if (text.empty()) return true;
    BOOL usedDefault = FALSE;
    // With this flag a character that has no exact counterpart becomes the default character and
    // sets usedDefault, instead of quietly turning into a similar letter.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return false;
    ansi->assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), &(*ansi)[0],
                        length, nullptr, &usedDefault);
    // A round trip catches code pages that map a character to a look-alike without saying so.
    return !usedDefault && WideFromCodePage(CP_ACP, *ansi) == text;
}

std::string SystemErrorText(unsigned long error, const std::wstring& subject) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
    if (message != nullptr) LocalFree(message);
    // Trimmed so that the error number can follow on the same line: "Access is denied.\r\n" for 5
    // ends up as "Access is denied (error 5)".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    // The messages keep their inserts ("Bad EXE format for %1"): no argument
    // list comes with them, so they are filled in here, %1 to %9 alike.
    const std::wstring filler = subject.empty() ? std::wstring(L"it") : subject;
    for (size_t at = text.find(L'%'); at != std::wstring::npos; at = text.find(L'%', at)) {
        if (at + 1 < text.size() && text[at + 1] >= L'1' && text[at + 1] <= L'9') {
            text.replace(at, 2, filler);
            // The search resumes after the inserted text. A subject such as "a%1.cut" would
            // otherwise be found and filled again without end.
            at += filler.size();
        } else {
            ++at;
        }
    }
    if (text.empty()) return "system error " + std::to_string(error);
    return Utf8FromWide(text) + " (error " + std::to_string(error) + ")";
}
