#pragma once

// What the developer window tests compare between a window made at once and one made on its
// first showing.

#include <QAbstractItemModel>
#include <QStringList>
#include <QTreeView>
#include <QWidget>

#include <functional>

namespace latewindows {

// Every named widget of the window with its class and its parent's name, sorted.
inline QStringList namedWidgets(const QWidget *Window)
{
    QStringList names;
    for (const QWidget *widget : Window->findChildren<QWidget *>()) {
        if (widget->objectName().isEmpty())
            continue;
        const QObject *parent = widget->parent();
        names << widget->objectName() + QLatin1Char(':')
                + QLatin1String(widget->metaObject()->className()) + QLatin1Char('<')
                + (parent ? parent->objectName() : QString());
    }
    names.sort();
    return names;
}

// The view's rows with their texts, children indented, and whether the view has them open.
inline QStringList viewRows(const QTreeView &View)
{
    QStringList rows;
    const QAbstractItemModel &model = *View.model();
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &Parent,
                                                             int Depth) {
        for (int row = 0; row < model.rowCount(Parent); ++row) {
            const QModelIndex index = model.index(row, 0, Parent);
            rows << QString(Depth * 2, QLatin1Char(' ')) + index.siblingAtColumn(1).data().toString()
                    + (View.isExpanded(index) ? QStringLiteral(" [open]") : QString());
            walk(index, Depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return rows;
}

} // namespace latewindows
