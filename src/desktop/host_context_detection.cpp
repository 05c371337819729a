/*
 * Works out what kind of application has the focus, pastes text into it over a borrowed clipboard,
 * and reads the text before the caret so that a dictation can be spaced to follow it. Detection
 * tries the cheapest evidence first: the identifier, then the window title, and only then an
 * accessibility read that suspends. The caret read is split in two: one function starts a
 * coroutine that fills a shared record, the other waits on that record. Both sides hold the record
 * by shared pointer, so either may finish first.
 */
#include "desktop/host_context_detection.h"

#include "platform/accessibility/accessibility_reader.h"
#include "platform/clipboard/clipboard.h"
#include "platform/frontmost/frontmost_application.h"
#include "platform/input_synthesis/synthetic_keys.h"

#include <QCoreApplication>
#include <QPointer>

namespace zelm {

const QSet<QString>& browserBundleIdentifiers()
{
    static const QSet<QString> identifiers{
        QStringLiteral("com.apple.Safari"),
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.google.Chrome.canary"),
        QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("company.thebrowser.Browser"),
        // Browsers that only Linux users meet, under the identifiers the alias table gives them.
        QStringLiteral("org.chromium.Chromium"),
        QStringLiteral("com.brave.Browser"),
        QStringLiteral("com.vivaldi.Vivaldi"),
    };
    return identifiers;
}

const QStringList& webmailTitleMarkers()
{
    // Entries are matched as substrings of text that is already lower-cased, so one with a capital
    // letter would never match.
    static const QStringList markers{
        QStringLiteral("gmail"),         QStringLiteral("outlook"),   QStringLiteral("proton mail"),
        QStringLiteral("protonmail"),    QStringLiteral("mail.proton"), QStringLiteral("fastmail"),
        QStringLiteral("zoho mail"),     QStringLiteral("yahoo mail"), QStringLiteral("roundcube"),
        QStringLiteral("poczta"),        QStringLiteral("webmail"),   QStringLiteral("superhuman"),
        QStringLiteral("hey.com"),       QStringLiteral("tutanota"),  QStringLiteral("mailbox.org"),
    };
    return markers;
}

const QStringList& composeTitleMarkers()
{
    static const QStringList markers{
        QStringLiteral("new message"),    QStringLiteral("compose"),
        QStringLiteral("message body"),   QStringLiteral("subject"),
        QStringLiteral("to recipients"),  QStringLiteral("temat"),
        QStringLiteral("treść wiadomości"), QStringLiteral("nowa wiadomość"),
        QStringLiteral("do odbiorcy"),    QStringLiteral("odpowiedz"),
    };
    return markers;
}

bool looksLikeWebmail(const QString& loweredText)
{
    for (const QString& marker : webmailTitleMarkers()) {
        if (loweredText.contains(marker))
            return true;
    }
    for (const QString& marker : composeTitleMarkers()) {
        if (loweredText.contains(marker))
            return true;
    }
    return false;
}

QCoro::Task<HostAppContext> detectHostContext(FrontmostApplication& frontmost, AccessibilityReader& reader)
{
    const std::optional<FrontmostApp> app = frontmost.frontmost();
    if (!app)
        co_return HostAppContext::generic;
    // A generic answer here means the identifier settled nothing, so the browser checks below
    // still get their turn.
    const HostAppContext byIdentifier = hostAppContextForBundleIdentifier(app->bundleIdentifier);
    if (byIdentifier != HostAppContext::generic)
        co_return byIdentifier;
    if (app->bundleIdentifier.isEmpty() || !browserBundleIdentifiers().contains(app->bundleIdentifier))
        co_return HostAppContext::generic;

    // The window title names the page on X11 even when the browser keeps its accessibility off.
    if (looksLikeWebmail(app->windowTitle.toLower()))
        co_return HostAppContext::email;
    if (app->processId <= 0)
        co_return HostAppContext::generic;
    // The reader may be destroyed while this coroutine is suspended. The guard is then null, and
    // whatever came back is dropped in favour of the generic context.
    QPointer<AccessibilityReader> guard(&reader);
    const AccessibilityTexts texts = co_await reader.texts(app->processId);
    if (!guard)
        co_return HostAppContext::generic;
    co_return looksLikeWebmail(texts.joined().toLower()) ? HostAppContext::email : HostAppContext::generic;
}

bool insertText(const QString& text, Clipboard& clipboard, SyntheticKeys& keys, KeystrokeConvention convention,
                const ClipboardFetcher& target, ClipboardGiveBack timing)
{
    // Cleaned before the clipboard is touched: a text of nothing but control characters becomes
    // empty and returns false with the user's clipboard as it was.
    const QString pasted = pasteableText(text);
    if (pasted.isEmpty())
        return false;
    const ClipboardKeystroke keystroke = pasteKeystroke(convention);
    const LentSelections selections = keystroke == ClipboardKeystroke::shiftInsert
        ? LentSelections::clipboardAndPrimary
        : LentSelections::clipboardOnly;
    // The text has to be on offer before the keystroke goes out, since the target asks for it in
    // response to that keystroke.
    const ClipboardLoan loan = clipboard.lendForText(pasted, EmptyClipboard::keepsText, target, selections);
    // Without a keystroke no paste will fetch the text, so the loan ends by keeping it there
    // instead of waiting to give it back.
    if (!keys.send(keystroke)) {
        clipboard.keep(loan);
        return false;
    }
    clipboard.giveBackWhenFetched(loan, timing);
    // True says that the keystroke was sent, not that the target has already fetched the text.
    return true;
}

QString pasteableText(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Each carriage return becomes one line feed, and the line feed of a CR LF pair is skipped
        // so the pair does not count twice: "a\r\nb\rc" gives "a\nb\nc".
        if (c == u'\r') {
            result.append(QLatin1Char('\n'));
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            continue;
        }
        // The tests look at single UTF-16 units. Surrogates (0xD800 to 0xDFFF) fall outside all
        // these ranges, so characters stored as pairs pass through whole.
        const bool control = (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F);
        const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        if (!control && !bidi)
            result.append(QChar(c));
    }
    return result;
}

QString spacedAfter(const std::optional<QString>& textBeforeCaret, const QString& dictation)
{
    if (!textBeforeCaret || textBeforeCaret->isEmpty() || dictation.isEmpty())
        return dictation;
    const QString& before = *textBeforeCaret;
    // A character beyond 0xFFFF takes two units, so a valid pair is joined before it is
    // classified; an unpaired surrogate is taken by its own value.
    const char32_t last = before.size() >= 2 && before.back().isLowSurrogate() && before.at(before.size() - 2).isHighSurrogate()
        ? QChar::surrogateToUcs4(before.at(before.size() - 2), before.back())
        : before.back().unicode();
    const char32_t first = dictation.size() >= 2 && dictation.front().isHighSurrogate() && dictation.at(1).isLowSurrogate()
        ? QChar::surrogateToUcs4(dictation.front(), dictation.at(1))
        : dictation.front().unicode();
    // After "Done." the dictation "Next" becomes " Next", while ", then" stays as it is because it
    // begins with punctuation.
    if (QChar::isSpace(last) || !QChar::isLetterOrNumber(first))
        return dictation;
    return QLatin1Char(' ') + dictation;
}

namespace {

// The parameters are taken by value because the coroutine outlives the call that starts it, and
// references to the caller's locals would dangle.
QCoro::Task<void> readTextBeforeCaretInto(QPointer<AccessibilityReader> reader, qint64 processId,
                                          std::chrono::milliseconds budget, std::shared_ptr<TextBeforeCaretRead> read)
{
    std::optional<QString> text = co_await reader->textBeforeCaret(processId, budget);
    read->text = reader ? std::move(text) : std::nullopt;
    // Finishing comes last because it can resume a waiter, which reads `text` straight away.
    read->ended->finish();
}

} // namespace

std::shared_ptr<TextBeforeCaretRead> startReadingTextBeforeCaret(AccessibilityReader& reader, qint64 processId,
                                                                 std::chrono::milliseconds budget)
{
    auto read = std::make_shared<TextBeforeCaretRead>();
    // With no process to ask, the record is handed back already finished and without text, so a
    // later wait returns at once.
    if (processId <= 0) {
        read->ended->finish();
        return read;
    }
    // The returned task is dropped, yet the coroutine runs on and reports only through `read`.
    readTextBeforeCaretInto(QPointer<AccessibilityReader>(&reader), processId, budget, read);
    return read;
}

QCoro::Task<std::optional<QString>> textBeforeCaret(std::shared_ptr<TextBeforeCaretRead> read)
{
    // A finished read skips the wait. Otherwise the deadline counts from this moment, not from
    // when the read was started.
    if (!read->ended->done)
        co_await CompletionAwaiter(read->ended, QCoreApplication::instance(),
                                   CompletionAwaiter::Clock::now() + AccessibilityReader::kBudget);
    // The wait ends either by completion or by the deadline, and `done` tells which; a late result
    // is not picked up here.
    co_return read->ended->done ? read->text : std::nullopt;
}

} // namespace zelm
