#pragma once

#include <QString>
#include <QStringList>

class QListWidget;
class QWidget;

// The texts and pictures of the backstage view's legend and of the report sort option that
// the window's translation puts on its controls in the current language.
namespace synchronisation {

// The list of the four state pictures that the legend explains, filled by the translation.
QListWidget *CreateLegendIconsList(QWidget *Parent);
// The lines of the loading, failed, failed-below and plain state in the language; the rows
// are made by the first call and keep their pictures.
void FillLegendIconsList(QListWidget *List, bool English);
// The four state pictures on the rows that have none yet; the window paints them when it
// first shows.
void PaintLegendIcons(QListWidget *List);
// The explanations beside the status names; construction-diary data explain the "in edit"
// state as well.
QString LegendStatusValuesText(const QString &Explanations, bool Diary, bool English);
// The four ways of sorting reports, in the order of the option's item index.
QStringList AutoSortItems(bool English);
// The option's caption; from year version 2016 on it names the meeting minutes too.
QString AutoSortCaption(const QString &Reports, bool English, int YearVersion);

} // namespace synchronisation
