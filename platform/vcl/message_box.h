#pragma once

#include <QString>
#include <vector>

namespace vcl {

enum class MessageIcon { None, Error, Warning, Information };

// One modal box with a single OK button.
struct MessageBoxRequest {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    // Owned by the active window; the start-up failure box has none.
    bool hasOwner = true;

    friend bool operator==(const MessageBoxRequest&, const MessageBoxRequest&) = default;
};

// Every message box of the program goes through the one installed presenter.
class MessagePresenter {
public:
    virtual ~MessagePresenter();
    virtual void show(const MessageBoxRequest& request) = 0;
};

// nullptr restores the real presenter (QMessageBox). The caller keeps ownership.
void setMessagePresenter(MessagePresenter* presenter);
MessagePresenter& messagePresenter();

void ShowMessageBox(const QString& text, const QString& caption, MessageIcon icon,
                    bool hasOwner = true);

// Keeps the boxes instead of showing them, so tests never wait on a dialog.
class RecordingPresenter : public MessagePresenter {
public:
    void show(const MessageBoxRequest& request) override { boxes.push_back(request); }
    std::vector<MessageBoxRequest> boxes;
};

// Installs a RecordingPresenter for its lifetime and restores the previous presenter.
class ScopedRecordingPresenter {
public:
    ScopedRecordingPresenter();
    ~ScopedRecordingPresenter();
    ScopedRecordingPresenter(const ScopedRecordingPresenter&) = delete;
    ScopedRecordingPresenter& operator=(const ScopedRecordingPresenter&) = delete;

    const std::vector<MessageBoxRequest>& boxes() const { return recorder_.boxes; }
    void clear() { recorder_.boxes.clear(); }

private:
    RecordingPresenter recorder_;
    MessagePresenter* previous_;
};

} // namespace vcl
