#pragma once

// The values of the I-th daily report of the report benchmarks: time part and three persons,
// every record stamped with Edit.

#include "sync/diary/SyncFullRepo.h"
#include "sync/utils/SyncUtiles.h"

inline void fillReport(synchronisation::TSyncFullRepo &Repo, int I, double Edit)
{
    using namespace synchronisation;
    Repo.SetGuID(NewGuID());
    Repo.FMyEdit = Edit;
    Repo.FPcEdit = TNullableDateTime(Repo.FMyEdit);
    Repo.Nummer = QStringLiteral("BT-%1").arg(I);
    Repo.HasNumEdit = true;
    Repo.MyNumEdit = TNullableDateTime(Repo.FMyEdit);
    Repo.HasBezeichnung = true;
    Repo.Bezeichnung = QStringLiteral("Rohbau");
    TSyncFullRepoTime &t = Repo.Time();
    // One day per report: I = 10 gives 45010.0. The times are fractions of a day, 0.3 being 07:12
    // and 0.7 being 16:48.
    t.Datum = TNullableDateTime(45000.0 + I);
    t.Von = TNullableDateTime(0.3);
    t.Bis = TNullableDateTime(0.7);
    t.Ersteller = QStringLiteral("Meier");
    t.HasEdits = true;
    t.FMyEdit = Repo.FMyEdit;
    // The casts give the braced list one element type, so one loop serves all three.
    for (TSyncFullRepoPers *p : { static_cast<TSyncFullRepoPers *>(&Repo.Herr()),
             static_cast<TSyncFullRepoPers *>(&Repo.Leit()),
             static_cast<TSyncFullRepoPers *>(&Repo.Sige()) }) {
        p->SetGuID(NewGuID());
        p->FMyEdit = Repo.FMyEdit;
        p->Kontakt_Name = QStringLiteral("Person %1").arg(I);
        p->Kontakt_Firma = QStringLiteral("Firma");
        p->Kontakt_Ort = QStringLiteral("Ulm");
        p->HasKontakt = true;
    }
}
