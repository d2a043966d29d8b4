/* The native extension interface: the C functions, opaque handles and result codes through which an
 * extension linked into the application reads and builds script values, works with arrays, byte arrays and
 * bitmap data, keeps a pointer per context and posts status events to its context. Every function but
 * VREDispatchStatusEventAsync works only on the thread that is inside an extension call (the runtime's call
 * of a context initialiser, context finaliser or extension function); anywhere else it answers
 * VRE_WRONG_THREAD. No function throws: every refusal is a result code. */
#ifndef TARRO_PLATFORM_SERVICES_EXTENSIONS_VRE_H
#define TARRO_PLATFORM_SERVICES_EXTENSIONS_VRE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A script value: its tagged word; 0 is null, 4 undefined. Objects, strings and boxed numbers stay valid
 * until the outermost extension call on their context returns; booleans, integers, null and undefined
 * always. */
typedef uint64_t VREObject;
/* The runtime's record of one extension context; opaque to the extension. */
typedef void* VREContext;
typedef int32_t VREResult;

enum {
  VRE_OK = 0,
  VRE_NO_SUCH_NAME = 1,
  VRE_INVALID_OBJECT = 2,
  VRE_TYPE_MISMATCH = 3,
  VRE_SCRIPT_ERROR = 4,
  VRE_INVALID_ARGUMENT = 5,
  VRE_READ_ONLY = 6,
  VRE_WRONG_THREAD = 7,
  VRE_ILLEGAL_STATE = 8,
  VRE_INSUFFICIENT_MEMORY = 9
};

/* Filled by VREAcquireBitmapData. Pixels are premultiplied 32-bit words, alpha in the top byte, then red,
 * green and blue; `pixels` is the lowest-addressed row, which is the bottom row when isBottomUp is 1. */
typedef struct VREBitmapData {
  uint32_t width;
  uint32_t height;
  uint32_t hasAlpha;
  uint32_t isPremultiplied;
  uint32_t rowStride32;
  uint32_t isBottomUp;
  uint32_t* pixels;
} VREBitmapData;

/* Filled by VREAcquireBitmapData2: the fields of VREBitmapData, in the same order and meaning. */
typedef struct VREBitmapData2 {
  uint32_t width;
  uint32_t height;
  uint32_t hasAlpha;
  uint32_t isPremultiplied;
  uint32_t rowStride32;
  uint32_t isBottomUp;
  uint32_t* pixels;
} VREBitmapData2;

/* Filled by VREAcquireByteArray; the bytes stay in place until VREReleaseByteArray. */
typedef struct VREByteArray {
  uint32_t length;
  uint8_t* bytes;
} VREByteArray;

typedef VREObject (*VREFunction)(VREContext ctx, void* functionData, uint32_t argc, VREObject argv[]);

typedef struct VREFunctionEntry {
  const uint8_t* name;
  void* functionData;
  VREFunction function;
} VREFunctionEntry;

typedef void (*VREContextInitializer)(void* extensionData, const uint8_t* contextType, VREContext ctx,
                                      uint32_t* functionCountToSet, const VREFunctionEntry** functionsToSet);
typedef void (*VREContextFinalizer)(VREContext ctx);
typedef void (*VREInitializer)(void** extensionDataToSet, VREContextInitializer* contextInitializerToSet,
                               VREContextFinalizer* contextFinalizerToSet);
typedef void (*VREFinalizer)(void* extensionData);

VREResult VREGetContextNativeData(VREContext ctx, void** nativeData);
VREResult VRESetContextNativeData(VREContext ctx, void* nativeData);

VREResult VREGetObjectAsInt32(VREObject object, int32_t* value);
VREResult VREGetObjectAsUint32(VREObject object, uint32_t* value);
VREResult VREGetObjectAsDouble(VREObject object, double* value);
VREResult VREGetObjectAsBool(VREObject object, uint32_t* value);
VREResult VRENewObjectFromInt32(int32_t value, VREObject* object);
VREResult VRENewObjectFromUint32(uint32_t value, VREObject* object);
VREResult VRENewObjectFromDouble(double value, VREObject* object);
VREResult VRENewObjectFromBool(uint32_t value, VREObject* object);

/* *value lives until the current extension call returns. */
VREResult VREGetObjectAsUTF8(VREObject object, uint32_t* length, const uint8_t** value);
/* The string of at most `length` bytes of value, ended early by a NUL. */
VREResult VRENewObjectFromUTF8(uint32_t length, const uint8_t* value, VREObject* object);

VREResult VRENewObject(const uint8_t* className, uint32_t argc, VREObject argv[], VREObject* object,
                       VREObject* thrownException);
VREResult VREGetObjectProperty(VREObject object, const uint8_t* propertyName, VREObject* propertyValue,
                               VREObject* thrownException);
VREResult VRESetObjectProperty(VREObject object, const uint8_t* propertyName, VREObject propertyValue,
                               VREObject* thrownException);

VREResult VREAcquireBitmapData(VREObject object, VREBitmapData* descriptorToSet);
VREResult VREAcquireBitmapData2(VREObject object, VREBitmapData2* descriptorToSet);
VREResult VREInvalidateBitmapDataRect(VREObject object, uint32_t x, uint32_t y, uint32_t width,
                                      uint32_t height);
VREResult VREReleaseBitmapData(VREObject object);

VREResult VREAcquireByteArray(VREObject object, VREByteArray* byteArrayToSet);
VREResult VREReleaseByteArray(VREObject object);

VREResult VREGetArrayLength(VREObject arrayOrVector, uint32_t* length);
VREResult VRESetArrayLength(VREObject arrayOrVector, uint32_t length);
VREResult VREGetArrayElementAt(VREObject arrayOrVector, uint32_t index, VREObject* value);
VREResult VRESetArrayElementAt(VREObject arrayOrVector, uint32_t index, VREObject value);

/* Any thread: queues a "status" event with the code and level for the context. */
VREResult VREDispatchStatusEventAsync(VREContext ctx, const uint8_t* code, const uint8_t* level);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(VREObject) == 8 && sizeof(VREResult) == 4, "handle and result words");
static_assert(sizeof(VREBitmapData) == 32 && offsetof(VREBitmapData, rowStride32) == 16 &&
                  offsetof(VREBitmapData, isBottomUp) == 20 && offsetof(VREBitmapData, pixels) == 24,
              "bitmap descriptor layout");
static_assert(sizeof(VREByteArray) == 16 && offsetof(VREByteArray, bytes) == 8,
              "byte array descriptor layout");
static_assert(sizeof(VREFunctionEntry) == 24 && offsetof(VREFunctionEntry, functionData) == 8 &&
                  offsetof(VREFunctionEntry, function) == 16,
              "function entry layout");
#endif

#endif
