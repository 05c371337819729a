// Runs inside a terminal emulator and logs every byte the terminal sends to its program, as a
// user's shell would receive it, so a test can see a stray control character. The terminal is
// put in raw mode (no echo, no line editing). Writes to the file named by its one argument:
//   ready               once listening
//   <chunk>             each read, control bytes and backslashes as \xNN
#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::FILE* log = std::fopen(argv[1], "w");
    if (!log)
        return 2;
    termios raw{};
    if (tcgetattr(STDIN_FILENO, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    std::fputs("ready\n", log);
    std::fflush(log);
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0)
            break;
        std::string line;
        for (ssize_t i = 0; i < count; ++i) {
            const auto byte = static_cast<unsigned char>(buffer[i]);
            if (byte < 0x20 || byte == 0x7f || byte == '\\') {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
                line += escaped;
            } else {
                line += char(byte);
            }
        }
        std::fprintf(log, "%s\n", line.c_str());
        std::fflush(log);
    }
    std::fclose(log);
    return 0;
}
