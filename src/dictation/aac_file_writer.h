#pragma once

#include "platform/audio/audio_buffer.h"

#include <memory>
#include <string>

namespace zelm {

// One .m4a file being written with AAC LC. The encoder is FFmpeg's, which lives in the module
// "aac-encoder" (see RuntimeModule) so that a start of the program does not load it.
class AacFileWriter {
public:
    static constexpr const char* kModule = "aac-encoder";
    // extern "C" OpenFunction: opens the file and writes its header; null with `error` set on failure.
    static constexpr const char* kOpenSymbol = "zelm_open_aac_file";
    using OpenFunction = AacFileWriter* (*)(const char* path, int sampleRate, int channels, std::string* error);

    virtual ~AacFileWriter() = default;
    // 0, or a negative code that errorText describes.
    virtual int write(const AudioBuffer& buffer) = 0;
    // Encodes what is left, drains the encoder and completes the file.
    virtual int complete() = 0;
    virtual std::string errorText(int code) const = 0;
};

} // namespace zelm
