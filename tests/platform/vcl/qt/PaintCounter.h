// Counts the paint events Qt delivers to widgets, as the tests' measure of what a change
// repaints.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <map>

class PaintCounter : public QObject {
public:
    // Watches the widget and everything on it, as they are now.
    void watch(QWidget& root) {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    int paints(const QWidget* widget) const {
        const auto found = counts_.find(widget);
        return found != counts_.end() ? found->second : 0;
    }
    int total() const {
        int sum = 0;
        for (const auto& entry : counts_)
            sum += entry.second;
        return sum;
    }
    void reset() { counts_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++counts_[static_cast<QWidget*>(watched)];
        return false;
    }

private:
    std::map<const QObject*, int> counts_;
};
