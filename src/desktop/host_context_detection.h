#pragma once

#include "platform/clipboard/clipboard.h"
#include "platform/clock/completion.h"
#include "platform/input_synthesis/synthetic_keys.h"
#include "settings/host_app_context.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace zelm {

class AccessibilityReader;
class FrontmostApplication;
class SyntheticKeys;

// Identifiers (as the context tables name them) of the web browsers whose pages are inspected.
const QSet<QString>& browserBundleIdentifiers();
// Lower-case markers of webmail services and of a message being written, searched in order.
const QStringList& webmailTitleMarkers();
const QStringList& composeTitleMarkers();

// Whether a lower-cased text names a webmail service or a message being written.
bool looksLikeWebmail(const QString& loweredText);

// The context of the application that has the keyboard focus: its identifier decides, and a
// browser counts as e-mail when its window title or accessibility texts look like webmail. Never
// blocks: the accessibility read gives what came within its budget.
QCoro::Task<HostAppContext> detectHostContext(FrontmostApplication& frontmost, AccessibilityReader& reader);

// Pastes a text into the focused application: the text (made pasteable) goes on the clipboard,
// and the keystroke its convention names is sent: Control+V, or in terminals Shift+Insert, which
// pastes PRIMARY, so there the text goes on PRIMARY as well. Every format each lent selection
// held is put back once the target has fetched the text (see ClipboardGiveBack for how long that
// is waited for), but only while it still holds our text, so a copy or selection the user made
// meanwhile stays; a clipboard that held nothing keeps the text. Returns false when the keystroke
// could not be sent (the text then stays on the clipboard for the user to paste), or when nothing
// pasteable was left.
bool insertText(const QString& text, Clipboard& clipboard, SyntheticKeys& keys, KeystrokeConvention convention,
                const ClipboardFetcher& target, ClipboardGiveBack timing = {});

// The text as it may be pasted: line breaks as line feeds, no other C0 or C1 control character
// but the tab, and no bidirectional embedding, override or isolate (they would turn the rest of
// the user's line around).
QString pasteableText(const QString& text);

// A dictation as it joins the text before the caret: one space before it when that text ends in
// something other than white space and the dictation begins with a letter or digit, so
// dictations one after the other read as sentences. Unchanged when the text before the caret is
// not known.
QString spacedAfter(const std::optional<QString>& textBeforeCaret, const QString& dictation);

// A read of the text before the caret that runs while the caller does other work.
struct TextBeforeCaretRead {
    // Set before `ended` is finished.
    std::optional<QString> text;
    // Resumes a paste that waits for the read the moment it ends.
    std::shared_ptr<Completion> ended = std::make_shared<Completion>();
};
// Starts reading the text before the caret of the application with this process id; the read
// gives up after `budget`.
std::shared_ptr<TextBeforeCaretRead> startReadingTextBeforeCaret(AccessibilityReader& reader, qint64 processId,
                                                                 std::chrono::milliseconds budget);
// Its result once it has come, or nothing when it has not come within the reader's budget from
// now, whatever time the read had before.
QCoro::Task<std::optional<QString>> textBeforeCaret(std::shared_ptr<TextBeforeCaretRead> read);

} // namespace zelm
