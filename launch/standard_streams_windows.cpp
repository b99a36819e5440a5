#include "launch/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const DWORD STANDARD_HANDLES[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// The most of a message box's text: the first messages say what went wrong.
constexpr int SHOWN_MESSAGES_MAX = 4096;

// A descriptor without a handle is closed (-1), or was never given one: the C
// runtime of a GUI program started without handles marks those -2.
bool descriptor_closed(int fd)
{
    return _get_osfhandle(fd) < 0;
}

// Whether this program was linked for the GUI subsystem, as its own image header says.
bool gui_subsystem()
{
    const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

// Descriptor fd holds handle from now on, and so does the process's standard
// handle of its kind, which the C runtime of a GUI program does not set itself.
void put_handle(int fd, HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(handle), fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) {
        CloseHandle(handle);
        return;
    }
    if (opened != fd) {
        _dup2(opened, fd);
        _close(opened);
    }
    SetStdHandle(STANDARD_HANDLES[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

HANDLE opened_device(const wchar_t* name, DWORD access)
{
    return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The streams that were not redirected go to the console of the program that
// started this one (a Command Prompt, say), when there is one.
void take_parent_console()
{
    bool any_closed = false;
    for (int fd = 0; fd < 3; ++fd) {
        any_closed = any_closed || descriptor_closed(fd);
    }
    if (!any_closed || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    for (int fd = 0; fd < 3; ++fd) {
        if (descriptor_closed(fd)) {
            put_handle(fd, opened_device(fd == 0 ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE));
        }
    }
}

// Standard error, when it has nowhere to go, is a temporary file that Windows
// deletes once the program has ended however it ends; show_messages reads it back.
void keep_messages()
{
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"tum", 0, name) == 0) {
        return;
    }
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return;
    }
    put_handle(2, file);
}

void show_messages()
{
    if (GetSystemMetrics(SM_SHUTTINGDOWN) != 0) {
        return;   // the session is ending: nobody is there to close a box
    }
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(2));
    char text[SHOWN_MESSAGES_MAX];
    DWORD length = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 || !ReadFile(file, text, sizeof text, &length, nullptr) ||
        length == 0) {
        return;
    }
    int wide_length = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide.data(), wide_length);
    MessageBoxW(nullptr, wide.c_str(), L"Tumbleton", MB_OK | MB_ICONERROR);
}

// stdin, stdout and stderr of a GUI program started without handles are on no
// descriptor (-2) either: each is set on its own number. (msvcrt's FILE, which
// mingw-w64 builds with, is open to the program.)
void streams_on_their_descriptors()
{
    FILE* const streams[3] = {stdin, stdout, stderr};
    for (int fd = 0; fd < 3; ++fd) {
        if (_fileno(streams[fd]) < 0) {
            streams[fd]->_file = fd;
        }
    }
}

}  // namespace

void standard_streams_ready()
{
    if (gui_subsystem()) {
        take_parent_console();
        if (descriptor_closed(2) && std::atexit(show_messages) == 0) {
            keep_messages();
        }
    }
    for (int fd = 0; fd < 3; ++fd) {
        if (descriptor_closed(fd)) {
            put_handle(fd, opened_device(L"NUL", fd == 0 ? GENERIC_WRITE : GENERIC_READ));
        }
    }
    streams_on_their_descriptors();
    for (int fd = 0; fd < 3; ++fd) {
        _setmode(fd, _O_BINARY);
    }
}
