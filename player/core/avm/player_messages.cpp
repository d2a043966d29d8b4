// The player's message table: its codes in ascending order and, per message language, the texts written
// so far (the codes that the player's own operations raise). A code without a text falls back to the VM's
// form of the message.
#include "player/core/avm/player_messages.h"

#include <algorithm>

namespace coreplayer {

const int32_t kPlayerMessageCodes[kPlayerMessageCount] = {
    2000, 2001, 2002, 2003, 2005, 2009, 2010, 2011, 2013, 2014, 2015, 2017, 2018, 2019, 2020, 2021, 2022,
    2023, 2024, 2025, 2026, 2027, 2028, 2029, 2031, 2032, 2033, 2034, 2035, 2036, 2037, 2038, 2039, 2041,
    2042, 2044, 2046, 2047, 2048, 2049, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 2059, 2060, 2061, 2062,
    2063, 2065, 2066, 2067, 2068, 2069, 2070, 2071, 2073, 2074, 2075, 2077, 2078, 2079, 2082, 2083, 2084,
    2086, 2087, 2094, 2095, 2096, 2097, 2098, 2099, 2100, 2101, 2102, 2103, 2108, 2109, 2110, 2111, 2112,
    2113, 2114, 2115, 2116, 2118, 2119, 2121, 2122, 2123, 2124, 2125, 2126, 2127, 2129, 2130, 2131, 2132,
    2133, 2134, 2136, 2137, 2138, 2139, 2140, 2141, 2142, 2143, 2144, 2145, 2146, 2147, 2148, 2149, 2150,
    2151, 2152, 2153, 2154, 2155, 2156, 2157, 2158, 2159, 2160, 2161, 2162, 2163, 2164, 2165, 2166, 2167,
    2168, 2169, 2170, 2171, 2172, 2174, 2175, 2176, 2177, 2178, 2179, 2180, 2181, 2182, 2183, 2184, 2185,
    2186, 2187, 2188, 2189, 2190, 2191, 2192, 2193, 2194, 2195, 2196, 2200, 2201, 2202, 2203, 2204, 2205,
    2500, 2501, 2502, 3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3009, 3010, 3011, 3012, 3013,
    3014, 3015, 3016, 3100, 3101, 3102, 3103, 3104, 3105, 3106, 3107, 3108, 3109, 3110, 3111, 3112, 3113,
    3114, 3115, 3116, 3117, 3118, 3119, 3120, 3121, 3122, 3123, 3124, 3125, 3126, 3127, 3128, 3129, 3130,
    3131, 3132, 3133, 3134, 3135, 3136, 3137, 3138, 3139, 3140, 3141, 3143, 3200, 3201, 3202, 3203, 3204,
    3205, 3206, 3207, 3208, 3209, 3210, 3211, 3212, 3213, 3214, 3215, 3216, 3217, 3218, 3219, 3220, 3221,
    3222, 3223, 3224, 3225, 3226, 3227, 3228, 3229, 3230, 3300, 3301, 3302, 3303, 3304, 3305, 3306, 3307,
    3308, 3309, 3310, 3311, 3312, 3313, 3314, 3315, 3316, 3317, 3318, 3319, 3320, 3321, 3322, 3323, 3324,
    3325, 3326, 3327, 3328, 3329, 3330, 3331, 3332, 3333, 3334, 3335, 3336, 3337, 3338, 3339, 3340, 3341,
    3342, 3343, 3344, 3345, 3346, 3347, 3348, 3349, 3350, 3351, 3352, 3353, 3354, 3355, 3356, 3357, 3358,
    3359, 3360, 3361, 3362, 3363, 3364, 3365, 3366, 3367, 3368, 3369, 3370, 3400, 3401, 3402, 3500, 3501,
    3502, 3503, 3600, 3601, 3602, 3603, 3604, 3605, 3606, 3607, 3608, 3609, 3610, 3611, 3612, 3613, 3614,
    3615, 3616, 3617, 3618, 3619, 3620, 3621, 3622, 3623, 3624, 3625, 3626, 3627, 3628, 3629, 3630, 3631,
    3632, 3633, 3634, 3635, 3636, 3637, 3638, 3639, 3640, 3641, 3642, 3643, 3644, 3645, 3646, 3647, 3648,
    3649, 3650, 3651, 3652, 3653, 3654, 3655, 3656, 3657, 3658, 3659, 3660, 3661, 3662, 3663, 3664, 3665,
    3666, 3667, 3668, 3669, 3670, 3671, 3672, 3673, 3674, 3675, 3676, 3677, 3678, 3679, 3680, 3681, 3682,
    3683, 3684, 3685, 3686, 3687, 3688, 3689, 3690, 3691, 3692, 3693, 3694, 3695, 3696, 3697, 3698, 3699,
    3700, 3701, 3702, 3703, 3704, 3705, 3706, 3707, 3708, 3709, 3710, 3711, 3712, 3713, 3714, 3715, 3716,
    3717, 3718, 3719, 3720, 3721, 3722, 3723, 3724, 3725, 3726, 3727, 3728, 3729, 3730, 3731, 3732, 3736,
    3737, 3738, 3739, 3740, 3741, 3742, 3743, 3744, 3745, 3746, 3747, 3748, 3749, 3750, 3751, 3752, 3753,
    3754, 3755, 3756, 3757, 3758, 3759, 3760, 3761, 3762, 3763, 3764, 3765, 3766, 3767, 3768, 3769, 3770,
    3771, 3772, 3773, 3774, 3775, 3776, 3777, 3778, 3779, 3780, 3781, 3782, 3783, 3784, 3785, 3786, 3787,
    3788, 3789, 3790, 3791, 3792, 3800, 3801, 3802, 3803, 3804, 3805};

namespace {

struct MessageText {
  int32_t code;
  const char* text;
};

// Language 0 ("en"), by code.
constexpr MessageText kEnglish[] = {
    {2000, "No active security context."},
    {2001, "Too few arguments were specified; got %1, %2 expected."},
    {2005, "Parameter %1 is of the incorrect type. Should be type %2."},
    {2009, "This method cannot be used on a text field with a style sheet."},
    {2014, "Feature is not available at this time."},
    {2015, "Invalid BitmapData."},
    {2022, "Class %1 must inherit from DisplayObject to link to a symbol."},
    {2023, "Class %1 must inherit from Sprite to link to the root."},
    {2024, "An object cannot be added as a child of itself."},
    {2025, "The supplied DisplayObject must be a child of the caller."},
    {2027, "Parameter %1 must be a non-negative number; got %2."},
    {2028, "Local-with-filesystem SWF file %1 cannot access Internet URL %2."},
    {2029, "This URLStream object does not have a stream opened."},
    {2031, "Socket Error."},
    {2032, "Stream Error."},
    {2037, "Functions called in incorrect sequence, or earlier call was unsuccessful."},
    {2038, "File I/O Error."},
    {2041, "Only one file browsing session may be performed at a time."},
    {2044, "Unhandled %1:."},
    {2047, "Security sandbox violation: %1: %2 cannot access %3."},
    {2055, "The print job could not be started."},
    {2056, "The print job could not be sent to the printer."},
    {2057, "The page could not be added to the print job."},
    {2059, "Security sandbox violation: %1 cannot overwrite an ExternalInterface callback added by %2."},
    {2060, "Security sandbox violation: ExternalInterface caller %1 cannot access %2."},
    {2066, "The Timer delay specified is out of range."},
    {2067, "The ExternalInterface is not available in this container."},
    {2069, "The Loader class does not implement this method."},
    {2070, "Security sandbox violation: caller %1 cannot access Stage owned by %2."},
    {2071, "The Stage class does not implement this property or method."},
    {2078, "The name property of a Timeline-placed object cannot be modified."},
    {2094, "Event dispatch recursion overflow."},
    {2095, "%1 was unable to invoke callback %2."},
    {2102, "The before XMLNode parameter must be a child of the caller."},
    {2103, "XML recursion failure: new child would create infinite loop."},
    {2108, "Scene %1 was not found."},
    {2109, "Frame label %1 not found in scene %2."},
    {2118, "The LoaderInfo class does not implement this method."},
    {2122,
     "Security sandbox violation: %1: %2 cannot access %3. A policy file is required, but the "
     "checkPolicyFile flag was not set when this media was loaded."},
    {2123, "Security sandbox violation: %1: %2 cannot access %3. No policy files granted access."},
    {2131, "Definition %1 cannot be found."},
    {2133, "Callback %1 is not registered."},
    {2136, "The SWF file %1 contains invalid data."},
    {2143, "AccessibilityImplementation.get_accRole() must be overridden from its default."},
    {2144, "AccessibilityImplementation.get_accState() must be overridden from its default."},
    {2146,
     "Security sandbox violation: %1 cannot call %2 because the HTML/container parameter allowNetworking has "
     "the value %3."},
    {2147, "Forbidden protocol in URL %1."},
    {2148,
     "SWF file %1 cannot access local resource %2. Only local-with-filesystem and trusted local SWF files "
     "may access local resources."},
    {2149, "Security sandbox violation: %1 cannot make fscommand calls to %2 (allowScriptAccess is %3)."},
    {2150, "An object cannot be added as a child to one of it's children (or children's children, etc.)."},
    {2156, "Port %1 may not be accessed using protocol %2. Calling SWF was %3."},
    {2160, "The TextLine is INVALID and cannot be used to access the current state of the TextBlock."},
    {2161, "An internal error occured while laying out the text."},
    {2169,
     "The method %1 may not be used for browser scripting.  The URL %2 requested by %3 is being ignored.  If "
     "you intend to call browser script, use navigateToURL instead."},
    {2175, "One or more elements of the content of the TextBlock has a null ElementFormat."},
    {2176,
     "Certain actions, such as those that display a pop-up window, may only be invoked upon user "
     "interaction, for example by a mouse click or button press."},
    {2180,
     "It is illegal to move AVM1 content (AS1 or AS2) to a different part of the displayList when it has "
     "been loaded into AVM2 (AS3) content."},
    {2192, "An unpaired Unicode surrogate was encountered in the input."},
    {2193, "Security sandbox violation: %1: %2 cannot access %3."},
    {2195, "Error thrown as Loader called %1."},
    {3101, "Database connection is already open."},
    {3102, "Name argument specified was invalid. It must not be null or empty."},
    {3103, "Operation cannot be performed while there is an open transaction on this connection."},
    {3104, "A SQLConnection must be open to perform this operation."},
    {3105, "Operation is only allowed if a connection has an open transaction."},
    {3106, "Property cannot be changed while SQLStatement.executing is true."},
    {3107, "%1 may not be called unless SQLResult.complete is false."},
    {3108, "Operation is not permitted when the SQLStatement.text property is not set."},
    {3109, "Operation is not permitted when the SQLStatement.sqlConnection property is not set."},
    {3110, "Operation cannot be performed while SQLStatement.executing is true."},
    {3111, "An invalid schema type was specified."},
    {3112, "An invalid transaction lock type was specified."},
    {3113, "Reference specified is not of type File."},
    {3114, "An invalid open mode was specified."},
    {3115, "SQL Error."},
    {3116, "An internal logic error occurred."},
    {3117, "Access permission denied."},
    {3118, "Operation aborted."},
    {3119, "Database file is currently locked."},
    {3120, "Table is locked."},
    {3121, "Out of memory."},
    {3122, "Attempt to write a readonly database."},
    {3123, "Database disk image is malformed."},
    {3124, "Insertion failed because database is full."},
    {3125, "Unable to open the database file."},
    {3126, "Database lock protocol error."},
    {3127, "Database is empty."},
    {3128, "Disk I/O error occurred."},
    {3129, "The database schema changed."},
    {3130, "Too much data for one row of a table."},
    {3131, "Abort due to constraint violation."},
    {3132, "Data type mismatch."},
    {3133, "An internal error occurred."},
    {3134, "Feature not supported on this operating system."},
    {3135, "Authorization denied."},
    {3136, "Auxiliary database format error."},
    {3137, "An index specified for a parameter was out of range."},
    {3138, "File opened is not a database file."},
    {3139, "The page size specified was not valid for this operation."},
    {3140,
     "The encryption key size specified was not valid for this operation. Keys must be exactly 16 bytes in "
     "length"},
    {3141, "The requested database configuration is not supported."},
    {3143, "Unencrypted databases may not be reencrypted."},
    {3205, "Only application-sandbox content can access this feature."},
    {3219, "The NativeProcess could not be started. '%1'"},
    {3228, "StageWebView encountered an error during the load operation."},
    {3230, "The browse operation is unsupported."},
    {3500, "The extension context does not have a method with the name %1."},
    {3501, "The extension context has already been disposed."},
    {3502, "The extension returned an invalid value."},
    {3612, "Programs must be in little endian format."},
    {3614, "The native shader compilation failed.enGL specific: %1"},
    {3615, "AGAL validation failed: Program is too short for %1 program."},
    {3616, "AGAL validation failed: Magic byte is not 0xa0 for %1 program."},
    {3617, "AGAL validation failed: Version is higher than %2 for %1 program."},
    {3618, "AGAL validation failed: Program type identifier is not 0xa1 for %1 program."},
    {3619, "AGAL validation failed: Shader type is neither vertex nor fragment for %1 program."},
    {3620, "AGAL validation failed: Unknown opcode %2 for %1 program."},
    {3621, "AGAL validation failed: Opcode is not implemented at token %3 of %1 program (%2)."},
    {3622,
     "AGAL validation failed: Opcode is only allowed in a fragment program at token %3 of %1 program (%2)."},
    {3623,
     "AGAL validation failed: Closing a conditional block that is not open at token %3 of %1 program (%2)."},
    {3624,
     "AGAL validation failed: Conditional blocks are nested too deeply at token %3 of %1 program (%2)."},
    {3625,
     "AGAL validation failed: Constant registers read where the opcode does not allow it at token %2 of %1 "
     "program."},
    {3626, "AGAL validation failed: Both sources use indirect addressing at token %3 of %1 program (%2)."},
    {3627,
     "AGAL validation failed: Opcode without destination has a destination field at token %3 of %1 program "
     "(%2)."},
    {3628,
     "AGAL validation failed: Destination write mask must be exactly xyz for %2 at token %3 of %1 program "
     "(%4)."},
    {3629, "AGAL validation failed: Too many tokens (%2) for %1 program."},
    {3630, "AGAL validation failed: Fragment program of the pair is not a fragment program."},
    {3631, "AGAL validation failed: Vertex program of the pair is not a vertex program."},
    {3632,
     "AGAL validation failed: Varying %1 is read in the fragment program but not written in the vertex "
     "program."},
    {3633,
     "AGAL validation failed: Varying %1 is not written with all four components in the vertex program."},
    {3634, "AGAL validation failed: Fragment output is not written with all four components."},
    {3635, "AGAL validation failed: Vertex output is not written with all four components."},
    {3636, "AGAL validation failed: Unused operand is not zero for %2 at token %3 of %1 program (%4)."},
    {3637,
     "AGAL validation failed: Sampler used in a vertex program without vertex samplers for %2 at token %3 of "
     "%1 program (%4)."},
    {3638,
     "AGAL validation failed: Sampler used where a register is expected for %2 at token %3 of %1 program "
     "(%4)."},
    {3639,
     "AGAL validation failed: Indirect addressing in a fragment program for %2 at token %3 of %1 program "
     "(%4)."},
    {3640,
     "AGAL validation failed: Indirect addressing of a register that is not a constant for %2 at token %3 of "
     "%1 program (%4)."},
    {3641,
     "AGAL validation failed: Indirect addressing is not allowed for %2 at token %3 of %1 program (%4)."},
    {3642,
     "AGAL validation failed: Index register type is not allowed for %2 at token %3 of %1 program (%4)."},
    {3643,
     "AGAL validation failed: Index fields set on a direct operand for %2 at token %3 of %1 program (%4)."},
    {3644, "AGAL validation failed: Varying read in a vertex program for %2 at token %3 of %1 program (%4)."},
    {3645,
     "AGAL validation failed: Attribute read in a fragment program for %2 at token %3 of %1 program (%4)."},
    {3646, "AGAL validation failed: Output register read for %2 at token %3 of %1 program (%4)."},
    {3647,
     "AGAL validation failed: Temporary register read without being written for %2 at token %3 of %1 program "
     "(%4)."},
    {3648,
     "AGAL validation failed: Temporary register component read without being written for %2 at token %3 of "
     "%1 program (%4)."},
    {3649, "AGAL validation failed: Sampler register written for %2 at token %3 of %1 program (%4)."},
    {3650,
     "AGAL validation failed: Varying register written in a fragment program for %2 at token %3 of %1 "
     "program (%4)."},
    {3651, "AGAL validation failed: Attribute register written for %2 at token %3 of %1 program (%4)."},
    {3652, "AGAL validation failed: Constant register written for %2 at token %3 of %1 program (%4)."},
    {3653, "AGAL validation failed: Destination write mask is zero for %2 at token %3 of %1 program (%4)."},
    {3654, "AGAL validation failed: Reserved bits are set for %2 at token %3 of %1 program (%4)."},
    {3655, "AGAL validation failed: Unknown register type for %2 at token %3 of %1 program (%4)."},
    {3656,
     "AGAL validation failed: Sampler register index out of range for %2 at token %3 of %1 program (%4)."},
    {3657,
     "AGAL validation failed: Varying register index out of range for %2 at token %3 of %1 program (%4)."},
    {3658,
     "AGAL validation failed: Attribute register index out of range for %2 at token %3 of %1 program (%4)."},
    {3659,
     "AGAL validation failed: Constant register index out of range for %2 at token %3 of %1 program (%4)."},
    {3660,
     "AGAL validation failed: Output register index out of range for %2 at token %3 of %1 program (%4)."},
    {3661,
     "AGAL validation failed: Temporary register index out of range for %2 at token %3 of %1 program (%4)."},
    {3662,
     "AGAL validation failed: Cube map sampler must use clamp wrapping for %2 at token %3 of %1 program "
     "(%4)."},
    {3664,
     "AGAL validation failed: Sampler dimension is not 2D or cube for %2 at token %3 of %1 program (%4)."},
    {3665, "AGAL validation failed: Sampler filter is unknown for %2 at token %3 of %1 program (%4)."},
    {3666, "AGAL validation failed: Sampler mipmap mode is unknown for %2 at token %3 of %1 program (%4)."},
    {3667, "AGAL validation failed: Sampler wrapping mode is unknown for %2 at token %3 of %1 program (%4)."},
    {3668,
     "AGAL validation failed: Sampler special flags are not allowed for %2 at token %3 of %1 program (%4)."},
    {3669, "Bad input size."},
    {3670, "Buffer too big."},
    {3671, "Buffer has zero size."},
    {3672, "Buffer creation failed. Internal error."},
    {3673, "Cube side must be [0..5]."},
    {3674, "Miplevel too large."},
    {3675, "Texture format mismatch."},
    {3681, "Texture size is zero."},
    {3682, "Texture size not a power of two."},
    {3683, "Texture too big (max is %1x%1)."},
    {3684, "Texture creation failed. Internal error."},
    {3689, "AGAL validation failed: Matrix operand must not be swizzled at token %3 of %1 program (%2)."},
    {3690, "Too many draw calls before calling present."},
    {3691, "Resource limit for this resource type exceeded."},
    {3692, "All buffers need to be cleared every frame before drawing."},
    {3693,
     "AGAL validation failed: Register used where a sampler is expected for %2 at token %3 of %1 program "
     "(%4)."},
    {3694, "The object was disposed by an earlier call of dispose() on it."},
    {3696, "AGAL validation failed: Sampler is used with differing settings at token %3 of %1 program (%2)."},
    {3701,
     "AGAL validation failed: Fragment output must be written with all four components for %2 at token %3 of "
     "%1 program (%4)."},
    {3703, "AGAL validation failed: Operand swizzle must be scalar for %2 at token %3 of %1 program (%4)."},
    {3705, "Cubemap texture too big (max is 1024x1024)."},
    {3709,
     "The depthAndStencil flag in the application descriptor must match the enableDepthAndStencil Boolean "
     "passed to configureBackBuffer on the Context3D object."},
    {3710, "Requested Stage3D Operation failed to complete."},
    {3711, "The streaming levels is too large."},
    {3715,
     "Too many instructions used in native shader. Detected %3 but can only support %2 for %1 program."},
    {3716, "Too many ALU instructions in native shader. Detected %3 but can only support %2 for %1 program."},
    {3717,
     "Too many texture instructions in native shader. Detected %3 but can only support %2 for %1 program."},
    {3718, "Too many constants used in native shader. Detected %3 but can only support %2 for %1 program."},
    {3719,
     "Too many temporary registers used in native shader. Detected %3 but can only support %2 for %1 "
     "program."},
    {3720,
     "Too many varying registers used in native shader. Detected %3 but can only support %2 for %1 program."},
    {3721,
     "Too many indirect texture reads in native shader. Detected %3 but can only support %2 for %1 program."},
    {3723,
     "Invalid Context3D bounds. Context3D instance bounds must be contained within Stage bounds in "
     "constrained "
     "mode. Requested Context3D bounds were (%1,%2,%3,%4), stage bounds are (%5,%6,%7,%8)."},
    {3725, "AGAL validation failed: Version %2 is not supported by the profile for %1 program."},
    {3726, "AGAL validation failed: Opcode needs a higher profile at token %3 of %1 program (%2)."},
    {3731, "This feature is not available within this context."},
    {3739, "AGAL validation failed: Conditional block is not closed in %1 program."},
    {3741,
     "AGAL validation failed: Texture read inside a conditional block must read a varying at token %3 of %1 "
     "program (%2)."},
    {3742, "AGAL validation failed: Derivative inside a conditional block at token %3 of %1 program (%2)."},
    {3744, "AGAL validation failed: Fragment output written twice for %2 at token %3 of %1 program (%4)."},
    {3748, "AGAL validation failed: Conditional branch is empty at token %3 of %1 program (%2)."},
    {3749,
     "AGAL validation failed: Depth output register index out of range for %2 at token %3 of %1 program "
     "(%4)."},
    {3750,
     "AGAL validation failed: Depth output written in a vertex program for %2 at token %3 of %1 program "
     "(%4)."},
    {3751,
     "AGAL validation failed: Output written inside a conditional block for %2 at token %3 of %1 program "
     "(%4)."},
    {3752,
     "AGAL validation failed: Else without an open conditional block, or a second else at token %3 of %1 "
     "program (%2)."},
    {3756,
     "AGAL validation failed: Depth output must be written with the x component only for %2 at token %3 of "
     "%1 program (%4)."},
    {3757, "AGAL validation failed: Vertex and fragment programs have different versions."},
    {3758, "AGAL validation failed: Comparison of an operand with itself at token %3 of %1 program (%2)."},
    {3759, "The selected texture format is not valid in this profile."},
    {3764, "Reloading a SWF is not supported on this operating system."},
    {3770, "ColorOutputIndex must be in the range [0..3]."},
    {3771, "2D textures need to have surfaceSelector = 0."},
    {3772, "Cube textures need to have surfaceSelector [0..5]."},
    {3773, "Rectangle textures need to have surfaceSelector = 0."},
    {3775, "AGAL validation failed: Fragment outputs must be written in sequence."},
    {3779, "This call requires a Context3D that is created with the standard profile or above"},
    {3780, "Requested width of backbuffer is not in allowed range %1 to %2."},
    {3781, "Requested height of backbuffer is not in allowed range %1 to %2."},
    {3783, "A Stage object cannot be added as the child of another object."},
    {3784, "The number of instances per element should be greater than 0."},
    {3786, "AGAL validation failed: Instance id register written for %2 at token %3 of %1 program (%4)."},
    {3787, "This call requires a Context3D that is created with the standard extended profile or above."},
    {3788,
     "AGAL validation failed: Instance id read in a fragment program for %2 at token %3 of %1 program (%4)."},
    {3789,
     "AGAL validation failed: Instance id index register needs version 3 for %2 at token %3 of %1 program "
     "(%4)."},
    {3790, "Texture upload failed."},
    {3791, "Asynchronous upload is available for miplevel 0 only."},
    {3800, "This call requires %1 permission."},
    {3802, "Offset outside stage coordinate bound."},
    {3803, "AGAL validation failed: Opcode %2 in a fragment program at token %3 of %1 program."},
    {3804,
     "AGAL validation failed: Anisotropic filter in a vertex program without the ignore-sampler flag for %2 "
     "at token %3 of %1 program (%4)."},
    {3805, "AGAL validation failed: Vertex texture fetch needs version 4 at token %3 of %1 program (%2)."},
};

}  // namespace

bool isPlayerMessageCode(int32_t code) {
  return std::binary_search(kPlayerMessageCodes, kPlayerMessageCodes + kPlayerMessageCount, code);
}

const char* findPlayerMessage(int32_t code, int32_t language) {
  (void)language;  // one message language: every language index reads row 0
  if (!isPlayerMessageCode(code)) return nullptr;
  auto it = std::lower_bound(std::begin(kEnglish), std::end(kEnglish), code,
                             [](const MessageText& m, int32_t c) { return m.code < c; });
  return it != std::end(kEnglish) && it->code == code ? it->text : nullptr;
}

std::string substituteMessageArguments(const std::string& message, const char* const arguments[8]) {
  std::string out;
  out.reserve(message.size());
  for (size_t i = 0; i < message.size(); i++) {
    char c = message[i];
    if (c != '%' || i + 1 == message.size()) {
      out.push_back(c);  // a "%" that ends the text stays
      continue;
    }
    char next = message[++i];
    if (next >= '1' && next <= '8') {
      if (const char* a = arguments[next - '1']) out += a;
    }
    // Any other character after a "%" is dropped together with it.
  }
  return out;
}

}  // namespace coreplayer
