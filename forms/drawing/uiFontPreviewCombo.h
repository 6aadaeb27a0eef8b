#pragma once
// The face list of the text form (control 1246): each item shows a small icon
// (TrueType or other face), the face name and the sample "abcdeABCDE123" set
// in that face, so the user sees the face before choosing it. The drop-down
// widens to fit the widest name and sample measured so far.
//
//     auto* faces = new uiFontPreviewCombo(form);
//     faces->SetPreviewHeight(25, false);
//     faces->Fill(model.faces);       // the form's model holds the list, so indexes agree
//
// Faces come from the caller (the system's fontconfig families); the preview
// fonts are Qt's, matched by family name. Vertical faces ("@" names) are left
// out unless asked for. User-interface thread only.
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <map>
#include <string>
#include <vector>

class uiFontPreviewCombo : public QComboBox {
    Q_OBJECT
public:
    static constexpr const char* kSample = "abcdeABCDE123";
    static constexpr int kDefaultPreviewHeight = 16;
    // Icon edge, and the pixels between the parts of an item.
    static constexpr int kIconSize = 15, kIconLeft = 5, kNameLeft = 25, kSampleGap = 20, kDropDownSlack = 35;

    explicit uiFontPreviewCombo(QWidget* parent = nullptr);

    // Empties the list and adds the faces, then selects the first item.
    void Fill(const std::vector<std::string>& faces);
    void SetPreviewHeight(int height, bool refill);
    int GetPreviewHeight() const { return previewHeight_; }
    void SetListVerticalFaces(bool on) { listVertical_ = on; }

    // The face's preview font (made on first use).
    const QFont& PreviewFont(const QString& face);
    // Widest face name and sample measured so far (pixels).
    int WidestName() const { return widestName_; }
    int WidestSample() const { return widestSample_; }
    // Measures an item: its height, and the widest name and sample grow.
    int MeasureItem(const QString& face);
    const QIcon& FaceIcon(bool trueType) const { return trueType ? trueTypeIcon_ : otherIcon_; }

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int previewHeight_ = kDefaultPreviewHeight;
    bool listVertical_ = false;
    int widestName_ = 0, widestSample_ = 0;
    std::vector<std::string> faces_;
    std::map<QString, QFont> previewFonts_;
    QIcon trueTypeIcon_, otherIcon_;
};
