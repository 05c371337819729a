/*
 * Records one dictation at a time into a private temporary file and hands it over only once it is
 * completed. A recording begins as an empty file, gets its encoder from a second thread, takes the
 * buffers queued meanwhile in their order, and ends in finish or discard, which both join that
 * thread. m_lock guards the recording's state and m_setUpLock the thread handle; start takes
 * m_setUpLock first. The set-up thread needs m_lock itself, so it must not be joined while m_lock
 * is held.
 */
#include "dictation/dictation_audio_recorder.h"

#include "dictation/aac_file_writer.h"
#include "platform/modules/runtime_module.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelm {

namespace {

constexpr float kVoicedRms = 0.015f;

// The module's writer, or null with the reason.
std::unique_ptr<AacFileWriter> openAacFile(const QString& path, const AudioFormat& format, QString* failure)
{
    QString moduleError;
    const auto open = reinterpret_cast<AacFileWriter::OpenFunction>(
        RuntimeModule::resolve(AacFileWriter::kModule, AacFileWriter::kOpenSymbol, &moduleError));
    if (!open) {
        *failure = moduleError;
        return nullptr;
    }
    std::string error;
    std::unique_ptr<AacFileWriter> writer(
        open(QFile::encodeName(path).constData(), int(std::lround(format.sampleRate)), format.channelCount, &error));
    // setUpEncoder decides by the failure text and not by the pointer, so a null writer that gives
    // no reason of its own still has to leave some text here.
    if (!writer)
        *failure = error.empty() ? QStringLiteral("the encoder cannot be set up") : QString::fromStdString(error);
    return writer;
}

} // namespace

DictationAudioRecorder::DictationAudioRecorder(QString directory, LogSink log)
    : m_directory(directory.isEmpty() ? defaultDirectory() : std::move(directory))
    , m_log(std::move(log))
{
}

void DictationAudioRecorder::preloadEncoder()
{
    RuntimeModule::preload(AacFileWriter::kModule);
}

DictationAudioRecorder::~DictationAudioRecorder()
{
    // Also waits for the set-up, which reaches into this recorder until it ends.
    discard();
}

QString DictationAudioRecorder::defaultDirectory()
{
    // A relative path, or one that is no existing folder, counts as unset, and the cache folder
    // takes its place.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/zelm");
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::tempPath();
    return cache + QStringLiteral("/zelm");
}

double DictationAudioRecorder::voicedSecondsOf(const AudioBuffer& buffer)
{
    const int frames = buffer.frameLength();
    if (frames <= 0 || buffer.format().channelCount <= 0 || buffer.format().sampleRate <= 0)
        return 0;
    const float* samples = buffer.channel(0);
    const std::size_t stride = std::size_t(buffer.stride());
    float sum = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float s = samples[std::size_t(i) * stride];
        sum += s * s;
    }
    const float rms = std::sqrt(sum / float(frames));
    // A buffer counts whole or not at all: 480 frames at 48000 Hz add 0.01 s with an RMS of 0.02
    // and nothing with an RMS of 0.01.
    return rms > kVoicedRms ? double(frames) / buffer.format().sampleRate : 0.0;
}

void DictationAudioRecorder::start(const AudioFormat& format)
{
    // Held to the end, because m_setUp is assigned below: assigning to a thread that is still
    // joinable would terminate the program, and a finish on another thread must not join it
    // halfway.
    std::lock_guard setUpLock(m_setUpLock);
    // Only after a start right after another, which gave the set-up no time to end.
    if (m_setUp.joinable())
        m_setUp.join();
    std::unique_lock lock(m_lock);
    if (m_file || m_path) // a caller that forgot to finish: the old recording has no owner now
        closeLocked(false);
    m_voicedSeconds = 0;
    const QString path = m_directory + QStringLiteral("/zelm-dictation-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a");

    QString failure;
    const QByteArray dir = QFile::encodeName(m_directory);
    if (!format.isValid()) {
        failure = QStringLiteral("the input format has no sample rate or no channels");
    } else if (!QDir().mkpath(m_directory) || ::chmod(dir.constData(), 0700) != 0) {
        failure = QStringLiteral("cannot create the folder %1: %2").arg(m_directory, QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        // Created here, exclusively and private, before the muxer opens it.
        const QByteArray file = QFile::encodeName(path);
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            failure = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            ::close(fd);
            // Set together under the lock, before the thread exists, so buffers that arrive once
            // start has let go of it are queued. After a failure neither is set, and append drops
            // its buffers.
            m_path = path;
            m_settingUp = true;
        }
    }
    if (!failure.isEmpty()) {
        log(QStringLiteral("Zelm audio recorder: cannot create file: ") + failure);
        return;
    }
    // setUpEncoder takes m_lock, which is not recursive: the fallback below runs it on this very
    // thread and would deadlock.
    lock.unlock();
    try {
        m_setUp = std::thread([this, path, format] { setUpEncoder(path, format); });
    } catch (const std::system_error&) {
        setUpEncoder(path, format); // no thread to be had: here, then
    }
}

void DictationAudioRecorder::setUpEncoder(const QString& path, const AudioFormat& format)
{
    QString failure;
    // Opened without m_lock, so append can go on queueing while this runs.
    std::unique_ptr<AacFileWriter> encoder = openAacFile(path, format, &failure);
    std::lock_guard lock(m_lock);
    if (!m_settingUp || m_path != path) {
        // Discarded meanwhile; the muxer may have created the file again after the discard
        // deleted it.
        encoder.reset();
        QFile::remove(path);
        return;
    }
    m_settingUp = false;
    // The queue is emptied and replayed under the same hold of the lock that clears m_settingUp.
    // An append on the audio thread waits until the replay is over, so its newer buffer cannot
    // overtake the early ones.
    std::vector<AudioBuffer> early = std::exchange(m_early, {});
    if (!failure.isEmpty()) {
        encoder.reset();
        QFile::remove(path);
        m_path.reset();
        log(QStringLiteral("Zelm audio recorder: cannot create file: ") + failure);
        return;
    }
    m_file = std::move(encoder);
    // A failed write has dropped m_file, so going on would dereference null.
    for (const AudioBuffer& buffer : early) {
        if (!writeLocked(buffer))
            break;
    }
}

void DictationAudioRecorder::waitForEncoder()
{
    std::lock_guard setUpLock(m_setUpLock);
    if (m_setUp.joinable())
        m_setUp.join();
}

void DictationAudioRecorder::append(const AudioBuffer& buffer)
{
    std::lock_guard lock(m_lock);
    if (m_settingUp)
        m_early.push_back(buffer);
    else if (m_file)
        writeLocked(buffer);
}

bool DictationAudioRecorder::writeLocked(const AudioBuffer& buffer)
{
    // The error text is read before the writer is dropped. m_path stays set, so finish returns no
    // recording and closeLocked deletes the incomplete file.
    if (const int rc = m_file->write(buffer); rc < 0) {
        log(QStringLiteral("Zelm audio recorder: write failed: ") + QString::fromStdString(m_file->errorText(rc)));
        m_file.reset();
        return false;
    }
    // Counted only after a successful write, early buffers included, so the figure follows what
    // the writer has accepted.
    m_voicedSeconds += voicedSecondsOf(buffer);
    return true;
}

std::optional<DictationAudioRecorder::Recording> DictationAudioRecorder::finish()
{
    waitForEncoder();
    std::lock_guard lock(m_lock);
    std::optional<Recording> result;
    if (m_file && m_path) {
        if (const int rc = m_file->complete(); rc < 0) {
            log(QStringLiteral("Zelm audio recorder: write failed: ") + QString::fromStdString(m_file->errorText(rc)));
        } else {
            result = Recording{QUrl::fromLocalFile(*m_path), m_voicedSeconds};
        }
    }
    closeLocked(result.has_value());
    return result;
}

void DictationAudioRecorder::discard()
{
    // Copied before the state is cleared, because the file has to be deleted after the set-up has
    // ended. Clearing m_settingUp below is what tells a running set-up that its recording is gone.
    std::optional<QString> path;
    {
        std::lock_guard lock(m_lock);
        path = m_path;
        m_file.reset();
        m_path.reset();
        m_voicedSeconds = 0;
        m_settingUp = false;
        m_early.clear();
    }
    // A set-up still running may create the file again; once it has ended, nothing of the
    // user's voice is left behind.
    waitForEncoder();
    if (path)
        QFile::remove(*path);
}

// Forgets the current file. A file that was not completed holds nothing usable, only the
// user's voice: it is deleted.
void DictationAudioRecorder::closeLocked(bool complete)
{
    m_file.reset();
    if (m_path && !complete)
        QFile::remove(*m_path);
    m_path.reset();
    m_voicedSeconds = 0;
    m_settingUp = false;
    m_early.clear();
}

bool DictationAudioRecorder::isRecording() const
{
    std::lock_guard lock(m_lock);
    return m_file || m_settingUp;
}

double DictationAudioRecorder::voicedSeconds() const
{
    std::lock_guard lock(m_lock);
    return m_voicedSeconds;
}

// Called with m_lock held, on whichever thread met the failure, the audio and set-up threads
// included. A sink must therefore not call back into the recorder, where it would deadlock, nor
// assume the main thread.
void DictationAudioRecorder::log(const QString& line) const
{
    if (m_log) {
        m_log(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace zelm
