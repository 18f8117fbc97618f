#pragma once
// A hyperlink: a label in the link colour, underlined, with the pointing hand; a left click
// (or Space or Enter while it has the focus) opens its address in the user's browser through
// OpenURL. Its text is the address unless SetLabel gave another. GUI thread.
#include <string>

#include <QLabel>

class CHyperLink : public QLabel {
public:
    explicit CHyperLink(QWidget* parent = nullptr);

    void SetHyperLink(const std::string& address);
    const std::string& GetHyperLink() const { return address_; }
    // The text shown in place of the address.
    void SetLabel(const QString& label);

    // Opens the address; false when no handler took it.
    bool Navigate() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string address_;
    bool labelSet_ = false;
};
