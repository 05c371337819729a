#pragma once

#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/synthetic_keys.h"
#include "settings/host_app_context.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>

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

// Pastes a text into the focused application: the text goes on the clipboard and on PRIMARY, and
// the keystroke its convention names is sent (Control+V; Shift+Insert in terminals, which paste
// PRIMARY on it). Every format each selection held is put back once the target has fetched the
// text (see ClipboardGiveBack for how long that is waited for), but only while it still holds our
// text, so a copy or selection the user made meanwhile stays; a clipboard that held nothing keeps
// the text. Returns false when the keystroke could not be sent; the text then stays on the
// clipboard for the user to paste.
bool insertText(const QString& text, Clipboard& clipboard, SyntheticKeys& keys, KeystrokeConvention convention,
                const ClipboardFetcher& target, ClipboardGiveBack timing = {});

} // namespace zelm
