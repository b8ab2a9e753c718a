// The bytes of a picture from a Qt device, from its current position on.
#ifndef LOADERS_QT_DEVICE_BYTES_H
#define LOADERS_QT_DEVICE_BYTES_H

#include <QByteArray>
#include <QString>

class QIODevice;

// What came of reading a device: a view of the bytes and what keeps them.
struct DeviceBytes {
    QByteArray holder;  // the bytes read, or the QBuffer's own array, shared
    const char* data = nullptr;
    qint64 size = 0;    // never more than CUTLOAD_MAX_DATA_SIZE
    QString failure;    // empty, or why the device could not be read
};

// Takes the bytes up to the end of the data or CUTLOAD_MAX_DATA_SIZE,
// whichever comes first (no picture needs more), and moves the device past
// them. A QBuffer's bytes are shared, not copied. From a sequential device
// (a pipe, a socket, a process) it takes the picture's bytes only, up to its
// last record, following the records' length bytes as they come: it waits
// while the picture needs more and never past its end, so a writer that
// pauses or keeps its end open after the picture cannot stall it, and the
// device is left at the first byte after the picture.
DeviceBytes ReadDeviceBytes(QIODevice& device);

#endif
